/*
 * Finds translated texts by two binary searches, one for a language's table and one for a key
 * inside it. Localization::create sorts the tables and turns away bad lists, so later lookups can
 * count on their order and on a current table. The entries within a table must arrive sorted, as
 * nothing here checks them.
 */
#include "engine/core/locale.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/text.hpp"

namespace engine_core::locale {

std::optional<std::string_view> StringTable::get(std::string_view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const auto& entry, std::string_view k) { return std::string_view(entry.first) < k; });
    // An absent key lands on the next greater one or on the end: with "a" and "c" stored, "b"
    // stops at "c", so equality must be tested.
    if (it == entries.end() || it->first != key) return std::nullopt;
    return std::string_view(it->second);
}

Result<Localization> Localization::create(std::vector<StringTable> tables) {
    if (tables.empty()) {
        return EngineError(ErrorCode::LocaleParseFailed, "keine Sprachtabelle übergeben");
    }
    std::stable_sort(tables.begin(), tables.end(),
                     [](const StringTable& a, const StringTable& b) { return a.language < b.language; });
    // Sorting has put equal languages side by side, so comparing neighbours finds every duplicate.
    for (std::size_t i = 1; i < tables.size(); ++i) {
        if (tables[i].language == tables[i - 1].language) {
            return EngineError(ErrorCode::LocaleParseFailed,
                               fmt::format("Sprache {} doppelt übergeben", text::quoted(tables[i].language)));
        }
    }
    // The list has at least one table here, which makes the starting index 0 valid for try_t.
    return Localization(std::move(tables));
}

bool Localization::set_language(std::string_view language) {
    auto it = std::lower_bound(tables_.begin(), tables_.end(), language,
                               [](const StringTable& t, std::string_view l) { return std::string_view(t.language) < l; });
    if (it == tables_.end() || it->language != language) return false;
    current_ = static_cast<std::size_t>(it - tables_.begin());
    return true;
}

std::optional<std::string_view> Localization::try_t(std::string_view key) const {
    return tables_[current_].get(key);
}

std::string Localization::t(std::string_view key) const {
    if (auto found = try_t(key)) return std::string(*found);
    return fmt::format("({})", key);
}

EngineError parse_error(std::string_view language, std::uint32_t line, std::string description) {
    return EngineError(ErrorCode::LocaleParseFailed,
                       fmt::format("Sprache {}: {}", text::quoted(language), description))
        .with_file(fmt::format("<locale {}>", language), line);
}

}  // namespace engine_core::locale
