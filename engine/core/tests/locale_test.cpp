/*
 * Checks string lookup and language choice against small in-memory tables. Each test builds its
 * tables through the helper, hands them to Localization::create and reads translations back, so no
 * locale files are needed. The error cases pin code, message and location exactly, because the
 * German wording is part of what is promised.
 */
#include "engine/core/locale.hpp"

#include <gtest/gtest.h>

using engine_core::ErrorCode;
using engine_core::locale::Localization;
using engine_core::locale::parse_error;
using engine_core::locale::StringTable;

namespace {

StringTable table(std::string language, std::vector<std::pair<std::string, std::string>> entries) {
    return StringTable{std::move(language), std::move(entries)};
}

TEST(StringTable, BinarySearchByBytes) {
    // Entries are written in ascending byte order, as a binary search needs: "\xc3\xa4" comes
    // after "b" because 0xC3 is greater than 0x62. The two misses fall inside the order, "a"
    // between "" and "ab", "zz" between "b" and "\xc3\xa4".
    StringTable t = table("de", {{"", "leer"}, {"ab", "AB"}, {"abc", "ABC"}, {"b", "B"}, {"\xc3\xa4", "ae"}});
    EXPECT_EQ(t.get(""), "leer");
    EXPECT_EQ(t.get("ab"), "AB");
    EXPECT_EQ(t.get("abc"), "ABC");
    EXPECT_EQ(t.get("\xc3\xa4"), "ae");
    EXPECT_EQ(t.get("a"), std::nullopt);
    EXPECT_EQ(t.get("zz"), std::nullopt);
    EXPECT_EQ(table("x", {}).get(""), std::nullopt);
}

TEST(Localization, SortsTablesAndStartsWithTheFirst) {
    auto one = Localization::create({table("fr", {{"k", "v"}})});
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->tables().size(), 1u);
    EXPECT_EQ(one->t("k"), "v");

    // Passed as fr, de, en but kept as de, en, fr, so index 0 is the first language after sorting,
    // not the first one passed.
    auto loc = Localization::create({table("fr", {{"hallo", "bonjour"}}), table("de", {{"hallo", "Hallo"}}),
                                     table("en", {{"hallo", "hello"}, {"nur", "only"}})});
    ASSERT_TRUE(loc.ok());
    ASSERT_EQ(loc->tables().size(), 3u);
    EXPECT_EQ(loc->tables()[0].language, "de");
    EXPECT_EQ(loc->tables()[1].language, "en");
    EXPECT_EQ(loc->tables()[2].language, "fr");
    EXPECT_EQ(loc->current(), 0u);
    EXPECT_EQ(loc->t("hallo"), "Hallo");

    // Missing in the current table: shown in parentheses even though English has it.
    EXPECT_EQ(loc->t("nur"), "(nur)");
    EXPECT_EQ(loc->try_t("nur"), std::nullopt);

    // Language names match by exact case, and a refused name leaves the current table as it was.
    EXPECT_FALSE(loc->set_language("EN"));
    EXPECT_EQ(loc->current(), 0u);
    EXPECT_TRUE(loc->set_language("en"));
    EXPECT_EQ(loc->current(), 1u);
    EXPECT_EQ(loc->t("nur"), "only");
    EXPECT_EQ(loc->try_t("hallo"), "hello");
}

TEST(Localization, RefusalsAreGerman) {
    auto none = Localization::create({});
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code(), ErrorCode::LocaleParseFailed);
    EXPECT_EQ(none.error().message(), "keine Sprachtabelle übergeben");
    EXPECT_FALSE(none.error().hint().has_value());

    // The quote in the name shows that the message escapes it.
    auto twice = Localization::create({table("en", {}), table("d\"e", {}), table("d\"e", {})});
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error().code(), ErrorCode::LocaleParseFailed);
    EXPECT_EQ(twice.error().message(), "Sprache \"d\\\"e\" doppelt übergeben");
    EXPECT_FALSE(twice.error().file().has_value());
}

TEST(Localization, ParseErrorNamesTheTable) {
    auto e = parse_error("de", 12, "Gleichheitszeichen fehlt");
    EXPECT_EQ(e.code(), ErrorCode::LocaleParseFailed);
    EXPECT_EQ(e.message(), "Sprache \"de\": Gleichheitszeichen fehlt");
    EXPECT_EQ(e.file(), "<locale de>");
    EXPECT_EQ(e.line(), 12u);
    EXPECT_FALSE(e.hint().has_value());
    EXPECT_FALSE(e.asset().has_value());
}

}  // namespace
