// Records whose directory and data disagree: each field's data under its own tag or not at all,
// never under another field's. A directory without its terminator, one that lost entries and
// ends short of the base address, a field without its terminator, two entries on one piece of
// data, data before a record terminator inside a field, lengths counted in other units.
#include "fixtures.h"

#include <gtest/gtest.h>


using namespace files_test;

namespace {

using Fields = std::vector<Field>;

// The line dump (as lines() gives it) of fields given as the record holds them: control
// fields their text, data fields their indicators and delimited subfields.
std::string expected(const Fields& fields) {
  std::string out;
  for (const Field& f : fields) {
    std::string data = platform::toUtf8(f.data);
    out += platform::toUtf8(f.tag) + " ";
    size_t delim = data.find('\x1F');
    if (f.tag.substr(0, 2) == u"00" || delim == std::string::npos) {
      out += data + "\n";
      continue;
    }
    out += data.substr(0, delim);
    for (size_t next; delim != std::string::npos; delim = next) {
      next = data.find('\x1F', delim + 1);
      std::string chunk = data.substr(delim + 1, next == std::string::npos ? std::string::npos : next - delim - 1);
      out += " $" + chunk.substr(0, 1) + " " + chunk.substr(1);
    }
    out += "\n";
  }
  return out;
}

const Fields kBook = {{u"001", u"b1"},
                      {u"100", u"1 \x1F" u"aFitzgerald, F. Scott"},
                      {u"245", u"10\x1F" u"aThe Great Gatsby\x1F" u"cF. Scott Fitzgerald"},
                      {u"650", u" 0\x1F" u"aAmerican fiction"}};

// A record of twelve fields of distinct tags and data.
Fields twelve() {
  Fields f = {{u"001", u"c1"}};
  const char16_t* tags[] = {u"010", u"100", u"200", u"210", u"215", u"225", u"300", u"330", u"606", u"690", u"701"};
  for (const char16_t* t : tags) f.push_back({t, u"  \x1F" u"a" + u16(t) + u" 题名 text of " + u16(t)});
  return f;
}

// The base address of a byte record (or a UTF-16 one, `unit` 2).
size_t baseOf(const std::string& r, int unit) {
  std::string digits;
  for (size_t k = 12; k < 17; ++k) digits += r[k * size_t(unit)];
  return size_t(std::stoul(digits));
}

}  // namespace

TEST(Pairing, ADirectoryWithoutItsTerminatorPairsFromTheBaseAddress) {
  // The terminator's place holds something else; the first field terminator in the record is
  // then the end of field 100's data, which used to make that data two more entries.
  struct Case {
    const char* name;
    int cp;
    char16_t instead;
  } cases[] = {
      {"a digit", 0, u'0'},
      {"a delimiter", 0, u'\x1F'},
      {"a digit, UTF-8", 65001, u'0'},
      {"a digit, UTF-16", -1, u'0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int unit = c.cp == -1 ? 2 : 1;
    std::string broken = record(kBook, c.cp);
    size_t at = (baseOf(broken, unit) - 1) * size_t(unit);
    ASSERT_EQ(broken[at], '\x1E');
    broken[at] = char(c.instead);
    const std::string good = simple(u"g", u"Good", c.cp);
    std::string bytes = (c.cp == -1 ? "\xFF\xFE" : "") + broken + good;
    std::vector<u16> texts = readEveryWay(bytes);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(lines(texts[0]), expected(kBook));
    EXPECT_EQ(fieldText(texts[1], u"245", u"a"), "Good");
    if (c.cp == 0) {
      // yaz-marcdump pairs it the same way.
      File file(broken);
      std::vector<std::string> yaz = yazLines(file.path(), "utf-8");
      ASSERT_EQ(yaz.size(), 1u);
      EXPECT_EQ(lines(texts[0]), yaz[0]);
    }
  }
}

TEST(Pairing, ADirectoryEndingShortOfTheBaseAddressKeepsOnlyWhatPairs) {
  // Eighty-three characters of the directory are gone from after the first tag, the base
  // address still counts them: the entries left stand out of step, and the data begins after
  // the directory's terminator. The four whole entries after the gap still name their data
  // exactly; nothing else can be paired.
  const Fields fields = twelve();
  const std::string whole = record(fields, 0);
  std::string broken = whole.substr(0, 27) + whole.substr(27 + 83);
  std::vector<u16> texts = readEveryWay(broken + simple(u"g", u"Good", 0));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(lines(texts[0]), expected(Fields(fields.begin() + 8, fields.end())));
  EXPECT_EQ(fieldText(texts[1], u"245", u"a"), "Good");
}

TEST(Pairing, AWholeDirectoryEndingShortOfTheBaseAddressPairsFromTheBaseAddress) {
  // Eighty-three bytes stand between the directory's terminator and the base address (what an
  // editor left of a field it took out, ended by a field terminator); the directory's starts
  // count from the base address.
  const Fields fields = twelve();
  const std::string whole = record(fields, 0);
  const size_t base = baseOf(whole, 1);
  const std::string left = "  \x1F" "aleft over " + std::string(83 - 15, 'x') + "\x1E";
  ASSERT_EQ(left.size(), 83u);
  std::string broken = whole.substr(0, base) + left + whole.substr(base);
  broken.replace(12, 5, digits(long(base + 83), 5));
  broken.replace(0, 5, digits(long(broken.size()), 5));
  std::vector<u16> texts = readEveryWay(broken + simple(u"g", u"Good", 0));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(lines(texts[0]), expected(fields));
  // yaz-marcdump pairs it the same way.
  File file(broken);
  std::vector<std::string> yaz = yazLines(file.path(), "gbk");
  ASSERT_EQ(yaz.size(), 1u);
  EXPECT_EQ(lines(texts[0]), yaz[0]);
}

TEST(Pairing, DataThatPairsByThePositionsIsKept) {
  auto withDirectory = [](const Fields& data, const std::vector<std::pair<u16, std::pair<size_t, size_t>>>& entries) {
    // A record of the given data (each ended by a field terminator unless its text says
    // otherwise) and directory entries (tag, length, start) as given.
    std::string directory, body;
    for (const auto& [tag, place] : entries)
      directory += platform::toNarrow(0, tag) + digits(long(place.first), 4) + digits(long(place.second), 5);
    for (const Field& f : data) body += platform::toNarrow(0, f.data);
    directory += "\x1E";
    long base = 24 + long(directory.size());
    std::string leader = digits(base + long(body.size()) + 1, 5) + "nam  22" + digits(base, 5) + "   4500";
    return leader + directory + body + "\x1D";
  };
  const u16 a = u"  \x1F" u"aFirst", b = u"10\x1F" u"aSecond title", c = u" 0\x1F" u"aThird";
  struct Case {
    const char* name;
    std::string bytes;
    Fields fields;
  } cases[] = {
      // The second field lost its terminator; its length counts what it holds.
      {"a field without its terminator",
       withDirectory({{u"", a + u"\x1E"}, {u"", b}, {u"", c + u"\x1E"}},
                     {{u"100", {a.size() + 1, 0}}, {u"245", {b.size(), a.size() + 1}}, {u"650", {c.size() + 1, a.size() + 1 + b.size()}}}),
       {{u"100", a}, {u"245", b}, {u"650", c}}},
      {"two entries on the same data",
       withDirectory({{u"", a + u"\x1E"}, {u"", b + u"\x1E"}, {u"", c + u"\x1E"}},
                     {{u"100", {a.size() + 1, 0}},
                      {u"245", {b.size() + 1, a.size() + 1}},
                      {u"246", {b.size() + 1, a.size() + 1}},
                      {u"650", {c.size() + 1, a.size() + b.size() + 2}}}),
       {{u"100", a}, {u"245", b}, {u"246", b}, {u"650", c}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<u16> texts = readEveryWay(k.bytes + simple(u"g", u"Good", 0));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(lines(texts[0]), expected(k.fields));
    EXPECT_EQ(fieldText(texts[1], u"245", u"a"), "Good");
  }
  // yaz-marcdump shows two entries on the same data twice too.
  File file(cases[1].bytes);
  std::vector<std::string> yaz = yazLines(file.path(), "utf-8");
  ASSERT_EQ(yaz.size(), 1u);
  EXPECT_EQ(lines(readEveryWay(cases[1].bytes).at(0)), yaz[0]);
}

TEST(Pairing, DataBeforeARecordTerminatorInsideAFieldIsKept) {
  // A record terminator inside field 245 ends the record there: what came before it in that
  // field is kept, the fields after it are lost, and the next record reads as ever.
  const Fields fields = {{u"001", u"e1"}, {u"100", u"1 \x1F" u"aAuthor"}, {u"245", u"10\x1F" u"aBefore\x1D" u"after"},
                         {u"300", u"  \x1F" u"a1 vol."}};
  std::vector<u16> texts = readEveryWay(record(fields, 0) + simple(u"g", u"Good", 0));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(lines(texts[0]), expected({{u"001", u"e1"}, {u"100", u"1 \x1F" u"aAuthor"}, {u"245", u"10\x1F" u"aBefore"}}));
  EXPECT_EQ(fieldText(texts[1], u"245", u"a"), "Good");
}

TEST(Pairing, LengthsCountedInOtherUnitsStillPairInDataOrder) {
  // A record turned into UTF-8 without its directory: lengths and starts count characters.
  const Fields fields = {{u"001", u"u1"}, {u"245", u"10\x1F" u"a中文题名\x1F" u"bKyōto"}, {u"260", u"  \x1F" u"a北京"}};
  std::string wide = record(fields, -1);
  u16 units;
  for (size_t i = 0; i + 1 < wide.size(); i += 2) units.push_back(char16_t(uint8_t(wide[i]) | (uint8_t(wide[i + 1]) << 8)));
  std::vector<u16> texts = readEveryWay(platform::toNarrow(65001, units) + simple(u"g", u"Good", 65001));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(lines(texts[0]), expected(fields));
}
