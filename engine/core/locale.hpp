#pragma once
// Translated texts: one string table per language and the set of tables with
// one current language. A key without a text shows as "(key)" on screen.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_core::locale {

struct StringTable {
    std::string language;
    /// (key, text) pairs sorted by key in ascending byte order, each key once;
    /// whoever fills the table sorts it.
    std::vector<std::pair<std::string, std::string>> entries;

    /// The text of `key`, or none (binary search over `entries`).
    std::optional<std::string_view> get(std::string_view key) const;
};

class Localization {
public:
    /// Takes the tables over, sorted by language (stable); refuses an empty list
    /// and a language given twice. The first language in order becomes current.
    static Result<Localization> create(std::vector<StringTable> tables);

    /// Makes the table named exactly `language` current; false (and no change)
    /// when there is none.
    bool set_language(std::string_view language);

    /// The current table's text for `key`, or "(key)".
    std::string t(std::string_view key) const;
    /// The current table's text for `key`, or none.
    std::optional<std::string_view> try_t(std::string_view key) const;

    const std::vector<StringTable>& tables() const { return tables_; }
    std::size_t current() const { return current_; }

private:
    explicit Localization(std::vector<StringTable> tables) : tables_(std::move(tables)) {}

    std::vector<StringTable> tables_;
    std::size_t current_ = 0;
};

/// The error of a malformed language table at `line`.
EngineError parse_error(std::string_view language, std::uint32_t line, std::string description);

}  // namespace engine_core::locale
