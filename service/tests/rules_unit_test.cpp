// Pure rules: tag normalisation, dates and timestamps, the vocabulary, JSON strings.
#include <gtest/gtest.h>

#include "items/tags.h"
#include "items/vocabulary.h"
#include "util/clock.h"
#include "util/json_text.h"

using namespace orvane::service;
using nlohmann::json;

TEST(Tags, NormalisesOneName) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"##Casa   Nova", "casa nova"},
      {"  #  Trabalho ", "trabalho"},
      {"ÁRVORE", "árvore"},
      {"ＦＵＬＬ", "full"},     // NFKC folds full-width letters
      {"ﬁnanças", "finanças"},  // and ligatures
      {"a\u00A0\tb", "a b"},    // any white space run becomes one space
      {"###", ""},
      {"\uFEFF#casa\uFEFF", "casa"},  // the client's trim takes the BOM as space
      {"a\u0085b", "a\u0085b"},       // and NEL as a letter
      {"İstanbul", "i̇stanbul"},       // Portuguese lower case keeps the dot as a mark
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_tag(c.in), c.out) << c.in;
}

TEST(Tags, ListsAreUniqueSortedAndBounded) {
  auto ok = normalize_tag_list(json{"Zebra", "casa", "Casa", "ação", "abacaxi", "Ábaco", ""});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::vector<std::string>{"abacaxi", "ábaco", "ação", "casa", "zebra"}));

  json twenty = json::array(), twenty_one = json::array();
  for (int i = 0; i < 21; ++i) (i < 20 ? twenty : twenty_one).push_back("t" + std::to_string(i));
  for (int i = 0; i < 20; ++i) twenty_one.push_back("t" + std::to_string(i));
  EXPECT_TRUE(normalize_tag_list(twenty));
  EXPECT_EQ(normalize_tag_list(twenty_one).error(), "Use no máximo 20 tags por item.");
  // Duplicates after normalisation do not count twice.
  json repeated = twenty;
  repeated.push_back("#T0");
  EXPECT_TRUE(normalize_tag_list(repeated));

  // 48 UTF-16 units: an astral character counts as two.
  std::string emoji = "😀";
  std::string at_limit, over_limit;
  for (int i = 0; i < 24; ++i) at_limit += emoji;
  over_limit = at_limit + "a";
  EXPECT_TRUE(normalize_tag_list(json{at_limit}));
  EXPECT_EQ(normalize_tag_list(json{over_limit}).error(), "Cada tag pode ter até 48 caracteres.");
  EXPECT_EQ(normalize_tag_list(json{"a", 3}).error(), "Tags devem ser uma lista de nomes.");
  EXPECT_EQ(normalize_tag_list(json("a")).error(), "Tags devem ser uma lista de nomes.");
}

TEST(Dates, IsoDatesMustNameARealDay) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {{"2024-02-29", true},   {"2025-02-29", false},
               {"2025-02-30", false},  {"2025-2-3", false},
               {"2025-12-31", true},   {"2025-13-01", false},
               {"1900-02-29", false},  {"2000-02-29", true},
               {"2025-01-01T", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_iso_date(c.text), c.valid) << c.text;
}

TEST(Dates, TimestampsAreNormalisedToUtc) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {"2025-03-01T15:00:00Z", "2025-03-01T15:00:00.000Z"},
      {"2025-03-01T12:00:00-03:00", "2025-03-01T15:00:00.000Z"},
      {"2025-03-01T15:00:00.5Z", "2025-03-01T15:00:00.500Z"},
      {"2025-03-01T15:00Z", "2025-03-01T15:00:00.000Z"},
      {"2025-03-01T15:00:00", nullptr},  // no zone: ambiguous
      {"2025-02-30T15:00:00Z", nullptr},
      {"2025-03-01T24:00:00Z", nullptr},
      {"yesterday", nullptr},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(parse_timestamp(c.in, out), c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(Dates, DayBoundsFollowTheZone) {
  EXPECT_EQ(day_start_utc("2025-03-01", "America/Sao_Paulo"), "2025-03-01T03:00:00.000Z");
  EXPECT_EQ(day_start_utc("2025-07-01", "Europe/Lisbon"), "2025-06-30T23:00:00.000Z");
  EXPECT_EQ(day_start_utc("2025-07-01", "UTC"), "2025-07-01T00:00:00.000Z");
  EXPECT_EQ(next_day("2024-02-28"), "2024-02-29");
  EXPECT_EQ(next_day("2025-12-31"), "2026-01-01");
  // 02:00 UTC on 1 March is still 28 February in São Paulo.
  EXPECT_EQ(today_in("America/Sao_Paulo", 1740794400000LL), "2025-02-28");
  EXPECT_TRUE(is_known_time_zone("America/New_York"));
  EXPECT_FALSE(is_known_time_zone("Mars/Olympus"));
}

TEST(Vocabulary, ClosedStatusesAndTypeRules) {
  EXPECT_EQ(item_types().size(), 12u);
  EXPECT_EQ(item_statuses().size(), 18u);
  EXPECT_EQ(closed_statuses().size(), 8u);
  EXPECT_FALSE(is_closed_status("dropped"));
  for (const auto& type : item_types())
    EXPECT_TRUE(status_allowed(type, initial_status(type))) << type;
}

// The JSON string writer used for every answer: escapes what JSON needs, keeps valid UTF-8,
// and writes U+FFFD for each byte that starts no valid sequence.
TEST(JsonText, WritesStringsAsJson) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain text, 100% ASCII ~", R"("plain text, 100% ASCII ~")"},
      {"aspas \" e barra \\ no meio", R"("aspas \" e barra \\ no meio")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("nul\0x\x01\x1f\x7f", 8), "\"nul\\u0000x\\u0001\\u001f\x7f\""},
      {"ação ✓ 😀", "\"ação ✓ 😀\""},
      {"a\xFF" "b", "\"a" + bad + "b\""},       // a byte that is never UTF-8
      {"\xC3", "\"" + bad + "\""},                // a sequence cut short at the end
      {"\xE2\x9Cx", "\"" + bad + bad + "x\""},    // cut short before a letter
      {"\xC0\xAF", "\"" + bad + bad + "\""},      // an overlong form
      {"\xED\xA0\x80", "\"" + bad + bad + bad + "\""},  // a UTF-16 surrogate
  };
  for (const auto& c : cases) {
    std::string out = "prefix:";
    append_json_string(out, c.in);
    EXPECT_EQ(out, "prefix:" + c.out) << c.in;
    // And any JSON reader reads it back as the text (with the replacements).
    EXPECT_EQ(json::parse(out.substr(7)).get<std::string>(),
              json::parse(c.out).get<std::string>());
  }
}
