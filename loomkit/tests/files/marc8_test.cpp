// MARC-8 records read as yaz-marcdump reads them (ANSEL diacritics and spacing characters,
// Greek, Cyrillic, Hebrew, Arabic, subscripts, superscripts, EACC), and each record of a file
// read in its own form: MARC-8, UTF-8 and the ANSI code page in one file, forwards, backwards
// and counted.
#include "../../src/codes/cvtcode_internal.h"
#include "../../src/files/iso2709_file_internal.h"
#include "../../src/iso/iso2709_internal.h"
#include "fixtures.h"

#include <loomkit/Field.h>

#include <gtest/gtest.h>
#include <unicode/unorm2.h>

using namespace files_test;

namespace {

// Text in canonical decomposition (UTF-8 in and out).
std::string nfd(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* n = unorm2_getNFDInstance(&status);
  u16 in = platform::fromUtf8(utf8);
  u16 out(in.size() * 4 + 16, u'\0');
  int32_t length = unorm2_normalize(n, reinterpret_cast<const UChar*>(in.data()), int32_t(in.size()),
                                    reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status));
  out.resize(size_t(std::max(length, 0)));
  return platform::toUtf8(out);
}

std::string datafield(const std::string& tag, const std::vector<std::pair<char, std::string>>& subfields) {
  std::string x = "<datafield tag=\"" + tag + "\" ind1=\"1\" ind2=\"0\">";
  for (const auto& [code, text] : subfields) x += std::string("<subfield code=\"") + code + "\">" + text + "</subfield>";
  return x + "</datafield>";
}

// A MARCXML record with control field 001 and the given data fields.
std::string marcxml(const std::string& id, const std::string& fields) {
  return "<record><leader>00000nam  2200000   4500</leader><controlfield tag=\"001\">" + id + "</controlfield>" +
         fields + "</record>";
}

// Letters with diacritics decomposed, as LC and OCLC records carry them (and as MARC-8 holds
// them); Hangul syllables stay whole.
std::string decomposedLetters(const std::string& utf8) {
  std::string out;
  for (char16_t c : platform::fromUtf8(utf8)) {
    std::string one = platform::toUtf8(u16(1, c));
    out += c >= 0xAC00 && c <= 0xD7A3 ? one : nfd(one);
  }
  return out;
}

// yaz-marcdump's ISO 2709 of MARCXML records in a character set.
std::vector<std::string> yazWrites(const std::vector<std::string>& records, const std::string& charset) {
  std::string x = "<collection xmlns=\"http://www.loc.gov/MARC21/slim\">";
  for (const std::string& r : records) x += r;
  std::vector<std::string> out = yazRecords(decomposedLetters(x + "</collection>"), charset);
  // A UTF-8 record says so in its leader (position 9).
  if (charset == "utf-8")
    for (std::string& r : out) r[9] = 'a';
  return out;
}

const std::string kLatin = marcxml(
    "lat", datafield("245", {{'a', "Kyōto : Paléolithique"},
                             {'c', "© 2004 Müller, Łódź, Ørsted, Straße, Chʻing, Đặng, H₂O x²"}}));
const std::string kGreek = marcxml("gre", datafield("245", {{'a', "Ὅμηρος, Ἰλιάς"}, {'b', "αβγ ΑΒΓ"}}));
const std::string kCyrillic = marcxml("cyr", datafield("245", {{'a', "Война и мир"}, {'b', "Україна, Ґанок, Ђорђе"}}));
const std::string kHebrew = marcxml("heb", datafield("245", {{'a', "שָׁלוֹם עולם"}}));
const std::string kArabic = marcxml("ara", datafield("245", {{'a', "كتاب العربية"}}));
const std::string kCjk = marcxml("cjk", datafield("245", {{'a', "北京大学出版社"}, {'b', "Beijing da xue chu ban she, Chʻing"}}));
const std::string kKorean = marcxml("kor", datafield("245", {{'a', "서울대학교 도서관"}, {'b', "上海 Kyōto"}}));

}  // namespace

TEST(MarcEight, EverySetReadsAsYazReadsIt) {
  std::vector<std::string> marc8 = yazWrites({kLatin, kGreek, kCyrillic, kHebrew, kArabic, kCjk}, "marc8");
  ASSERT_EQ(marc8.size(), 6u);
  std::string all;
  for (const std::string& r : marc8) all += r;
  // The Latin record has ANSEL and no escape at all; the others switch sets by escapes.
  ASSERT_EQ(marc8[0].find('\x1B'), marc8[0].find("\x1B" "b"));
  File file(all);
  std::vector<u16> texts = readEveryWay(all);
  ASSERT_EQ(texts.size(), 6u);
  std::vector<std::string> composed = yazLines(file.path(), "marc8s"), decomposed = yazLines(file.path(), "marc8");
  ASSERT_EQ(composed.size(), 6u);
  ASSERT_EQ(decomposed.size(), 6u);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    // A letter with one diacritic that Latin-1 holds is that character, as in yaz's "marc8s";
    // canonically the text is what yaz's "marc8" gives.
    EXPECT_EQ(lines(texts[i]), composed[i]);
    EXPECT_EQ(nfd(lines(texts[i])), nfd(decomposed[i]));
  }
  EXPECT_EQ(fieldText(texts[0], u"245", u"a"), "Kyo\u0304to : Paléolithique");
  EXPECT_EQ(nfd(fieldText(texts[0], u"245", u"c")), nfd("© 2004 Müller, Łódź, Ørsted, Straße, Chʻing, Đặng, H₂O x²"));
  EXPECT_EQ(nfd(fieldText(texts[3], u"245", u"a")), nfd("שָׁלוֹם עולם"));
  EXPECT_EQ(fieldText(texts[4], u"245", u"a"), "كتاب العربية");
  EXPECT_EQ(fieldText(texts[5], u"245", u"a"), "北京大学出版社");
}

TEST(MarcEight, EachRecordIsReadInItsOwnForm) {
  // Records of different forms in one file, as exports and Z39.50 servers mix them: MARC-8
  // (EACC runs and ANSEL, or ANSEL alone, leader position 9 blank), UTF-8 (position 9 "a"),
  // GBK.
  std::vector<std::string> marc8 = yazWrites({kCjk, kLatin}, "marc8");
  std::vector<std::string> utf8 = yazWrites({kKorean, kLatin}, "utf-8");
  std::vector<std::string> gbk = yazWrites({marcxml("gbk", datafield("245", {{'a', "中华书局"}}))}, "gbk");
  ASSERT_EQ(marc8.size(), 2u);
  ASSERT_EQ(utf8.size(), 2u);
  ASSERT_EQ(gbk.size(), 1u);
  ASSERT_EQ(utf8[0][9], 'a');
  ASSERT_EQ(marc8[0][9], ' ');
  std::string unsaid = utf8[0];
  unsaid[9] = ' ';
  const std::string ascii = yazWrites({marcxml("asc", datafield("245", {{'a', "Plain"}}))}, "marc8").at(0);
  const std::string korean = "서울대학교 도서관", kyoto = "Kyo\u0304to : Paléolithique", cjk = "北京大学出版社";
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::string> titles;  // 245 $a of each record
    int32_t codePage;                 // what the reader reports at the end
  } cases[] = {
      // The MARC-8 record leaves the file's form open (reporting the EACC form meanwhile);
      // the UTF-8 record settles it.
      {"MARC-8, UTF-8, MARC-8", {marc8[0], utf8[0], marc8[1]}, {cjk, korean, kyoto}, 65001},
      {"UTF-8, MARC-8 without escapes, UTF-8", {utf8[0], marc8[1], utf8[1]}, {korean, kyoto, kyoto}, 65001},
      {"GBK, UTF-8, MARC-8, GBK", {gbk[0], utf8[0], marc8[1], gbk[0]}, {"中华书局", korean, kyoto, "中华书局"}, 0},
      // The form is still open at the MARC-8 records and settled when they are read back.
      {"ASCII, MARC-8, UTF-8 not said, MARC-8", {ascii, marc8[1], unsaid, marc8[1]}, {"Plain", kyoto, korean, kyoto}, 65001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    for (const std::string& r : c.records) bytes += r;
    std::vector<u16> texts = readEveryWay(bytes);
    ASSERT_EQ(texts.size(), c.titles.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(nfd(fieldText(texts[i], u"245", u"a")), nfd(c.titles[i])) << i;
    File file(bytes);
    CMarcFile m;
    readAll(m, file.fd());
    int32_t cp = 0, nl = 0, marker = 0;
    m.GetAttributeEx(cp, nl, marker);
    EXPECT_EQ(cp, c.codePage);
  }
}

TEST(MarcEight, AStrayByteInTheFirstUtf8RecordLeavesTheFileUtf8) {
  // The first record says UTF-8 and is, but for one byte; the next is UTF-8 without saying so.
  std::vector<std::string> utf8 = yazWrites({kKorean, kKorean}, "utf-8");
  ASSERT_EQ(utf8.size(), 2u);
  std::string first = utf8[0], second = utf8[1];
  size_t at = first.find("\xEC\x84\x9C");  // 서
  ASSERT_NE(at, std::string::npos);
  first[at] = '\xFF';
  second[9] = ' ';
  std::vector<u16> texts = readEveryWay(first + second);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(fieldText(texts[0], u"245", u"a"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD울대학교 도서관");
  EXPECT_EQ(fieldText(texts[1], u"245", u"a"), "서울대학교 도서관");
}

TEST(MarcEight, AnselIsToldFromTheAnsiCodePage) {
  using loomkit::files::anselAmongAnsi;
  struct Case {
    const char* name;
    std::string bytes;
    bool eaccRuns;
    bool ansel;
  } cases[] = {
      {"a macron before its letter", "\x1F" "aKy\xE5oto", false, true},
      {"the copyright sign before a blank", "\x1F" "c\xC3 2004", false, true},
      {"u with diaeresis alone", "\x1F" "aKr\xE8upe", false, true},
      {"stacked diacritics", "\x1F" "a\xE2\xE3" "a \xE5o", false, true},
      {"GB 2312 text", "\x1F" "a\xD6\xD0\xCE\xC4\xCA\xE9\xBE\xD6", false, false},
      {"GB 2312 text with a GBK character of an ASCII trail byte", "\x1F" "a\xB1\xB1\xBE\xA9\xE5" "o\xB4\xF3", false, false},
      {"a short GBK name cut in two at the field's end", "\x1F" "a\xC0\xEE\xB0\x1E", false, false},
      {"the suite's EACC form: u with diaeresis beside the middle dot", "\x1F" "aM\xE8uller\xA1\xA4x", false, false},
      {"the suite's EACC form: u with diaeresis beside runs", "\x1F" "a\x1B$1!0D\x1B(BM\xE8uller", true, false},
      {"the suite's EACC form: degree and times signs", "\x1F" "a-5\xA1\xE3" "C 26\xA1\xC1" "19", true, false},
      {"MARC-8 with EACC runs and an ayn", "\x1F" "a\x1B$1!0D\x1B(B\x1F" "bCh\xB0ing", true, true},
      {"a byte no ANSEL character", "\x1F" "aKy\xE5o\xD0", false, false},
      {"nothing above 7F", "\x1F" "aplain", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(anselAmongAnsi(c.bytes, c.eaccRuns), c.ansel) << c.name;
}

TEST(MarcEight, DecodingCases) {
  namespace ct = loomkit::codetables;
  const uint32_t zhong = ct::eaccOf(u'中');
  const std::string eaccZhong = {char(zhong >> 16), char(zhong >> 8), char(zhong)};
  const std::string g1Zhong = {char((zhong >> 16) | 0x80), char((zhong >> 8) | 0x80), char(zhong | 0x80)};
  struct Case {
    const char* name;
    std::string bytes;  // the data after a leader and an empty directory
    std::u16string text;
  } cases[] = {
      {"a diacritic after its letter, composed where Latin-1 holds the pair", "\xE2" "e \xE5o", u"\u00E9 o\u0304"},
      {"two diacritics stay apart", "\xE2\xE3" "a", u"a\u0301\u0302"},
      {"spacing characters", "\xC3 \xA1\xB2", u"\u00A9 \u0141\u00F8"},
      {"the halves of a double diacritic", "\xEBt\xECs", u"t\u0361s"},
      {"a diacritic without its letter goes at the subfield's end", "ab\xE2\x1F" "cd", u"ab\x1F" u"cd"},
      {"codes a set lacks and DEL go", "a\xD0" "b\x7F" "c", u"abc"},
      {"a set in G0 lasts to the subfield's end", "\x1B(NAB\x1F" "bAB", u"\u0430\u0431\x1F" u"bAB"},
      {"a set in G1 beside ASCII", "\x1B)NAB\xC1\xC2\x1B)!E\xE2" "e", u"AB\u0430\u0431\u00E9"},
      {"subscripts, superscripts and back", "H\x1B" "b2\x1BsO x\x1Bp2\x1Bs!", u"H\u2082O x\u00B2!"},
      {"EACC in G0 and in G1", "\x1B$1" + eaccZhong + "\x1B(B-\x1B$)1" + g1Zhong, u"中-中"},
      {"a Hebrew point before its letter", "\x1B(2@`", u"\u05D0\u05B7"},
  };
  const std::string head = "00000nam  2200025   4500\x1E";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = head + c.bytes + "\x1E\x1D";
    u16 units(bytes.begin(), bytes.end());
    for (size_t i = 0; i < bytes.size(); ++i) units[i] = char16_t(uint8_t(bytes[i]));
    u16 decoded = loomkit::iso2709::decodeMarc8(units);
    EXPECT_EQ(decoded, u16(head.begin(), head.end()) + c.text + u"\x1E\x1D") << platform::toUtf8(decoded);
  }
}
