// The connection engine against the tests' own server, which serves fixture records byte for
// byte and writes down every request.
#include "client_support.h"
#include "marc_fixture.h"

#include "z3950/connection.h"
#include "z3950/result_set.h"

#include <platform/codepage.h>

using namespace ztest;
using z3950::Connection;

namespace {

const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";          // 中文
const std::string kUtf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文

// Each test gets its own temporary folder, client home and fixture server. The server is given the
// records folder and the request log as arguments, so both paths must be settled before SetUp
// starts it. The ASSERT ends the test early when the server did not come up.
class FixturePeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist before the server starts, since the server is handed its path.
    std::filesystem::create_directories(records());
    server_ = std::make_unique<ServerProcess>(
        ZOOM_FIXTURE_SERVER, std::vector<std::string>{records().string(), (dir_ / "requests.log").string(), "-S"},
        dir_ / "front.log");
    ASSERT_TRUE(server_->running());
    // The connection is made on the home's zoom.xml, so access points such as 题名, isbn or 正题名 map
    // to use attributes.
    conn_ = Connection::create(home_.zoomXml());
  }
  std::filesystem::path records() const { return dir_ / "records"; }
  /// \brief The records the next search finds, in this order.
  void serve(const std::vector<std::string>& recs) {
    // Clearing and re-creating the folder keeps records of an earlier serve from showing up in the
    // next search.
    std::filesystem::remove_all(records());
    std::filesystem::create_directories(records());
    for (size_t i = 0; i < recs.size(); ++i) {
      char name[32];
      // Names are padded to four digits, so name order is index order up to 9,999 records. For
      // example, i = 12 gives "0012.mrc", which sorts after "0009.mrc".
      std::snprintf(name, sizeof name, "%04zu.mrc", i);
      qtest::writeFile(records() / name, recs[i]);
    }
  }
  std::string requests() const { return qtest::readFile(dir_ / "requests.log"); }
  int32_t connect() { return conn_->Connect(u16(server_->hostText()), u""); }
  /// \brief GetXml of every record that a search finds.
  std::vector<std::u16string> fetchAll(int32_t autoEacc = 1) {
    std::vector<std::u16string> texts;
    auto rs = conn_->SearchPqf(u"any");
    for (int32_t i = 0; i < rs->GetSize(); ++i) {
      std::unique_ptr<z3950::Record> rec = rs->GetRecord(i);
      EXPECT_FALSE(rec->empty()) << "record " << i;
      rec->AutoCvtEacc(autoEacc);
      texts.push_back(rec->GetXml());
    }
    return texts;
  }

  qtest::TempDir dir_;
  ClientHome home_;
  std::unique_ptr<ServerProcess> server_;
  std::shared_ptr<Connection> conn_;
};

// Each byte becomes two lowercase hex digits, so "\xD6\xD0" gives "d6d0". This matches how the
// request log writes a query's terms, and it keeps GBK bytes such as 5C comparable as text.
std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

bool contains(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

// Settings go into the Loomstore.ini section named after the server's host. The three searches
// find the access point by its comment, by its uni_name, and not at all.
TEST_F(FixturePeer, SendsTheMappedQueryTheSyntaxAndItsName) {
  home_.server("127.0.0.1", {{"Syntax", "usmarc"}});
  serve({isoRecord({{"001", "r1"}})});
  ASSERT_EQ(connect(), 0);
  EXPECT_EQ(conn_->Search(u"Books", u"正题名", u"数据\"挖掘\"")->GetSize(), 1);  // found by comment, quotes kept
  EXPECT_EQ(conn_->Search(u"", u"isbn", u"7-111")->GetSize(), 1);              // found by uni_name
  EXPECT_EQ(conn_->Search(u"", u"IS\"BN", u"7-222")->GetSize(), 1);            // a quote finds nothing
  EXPECT_EQ(conn_->GetOptionLong(u"errno"), 0);
  (void)conn_->SearchPqf(u"x")->GetRecord(0);

  std::string log = requests();
  // The quoted term is converted to the ANSI code page, as it should reach the server. The log
  // writes it separately as hex, so the search line is checked only up to its attribute.
  std::string gbkTerm = platform::toNarrow(platform::CP_ACP, u"数据\"挖掘\"");
  EXPECT_TRUE(contains(log, "search Books RPN @attrset Bib-1 @attr 1=4 ")) << log;
  EXPECT_TRUE(contains(log, "terms " + hex(gbkTerm) + "\n")) << log;
  EXPECT_TRUE(contains(log, "search Books RPN @attrset Bib-1 @attr 1=7 7-111\n")) << log;
  // An access point that is not in the map adds no attribute, so only the bare term is sent.
  EXPECT_TRUE(contains(log, "search Books RPN @attrset Bib-1 7-222\n")) << log;
  // The one record asked for is the only hit. fetchAhead takes min(kFirstWindow = 10, size 1 − 0)
  // = 1 record in the full element set "F".
  EXPECT_TRUE(contains(log, "fetch 1 USmarc F\n")) << log;
  EXPECT_TRUE(contains(server_->log(), "Name:Corvane Quenlo 1.0/")) << server_->log();
}

TEST_F(FixturePeer, QueriesGoInTheServersCharacterSet) {
  struct Case {
    const char* charset;
    int codePage;
  } cases[] = {{"utf8", platform::CP_UTF8}, {"UTF-8", platform::CP_ACP}, {"GBK", platform::CP_ACP}};
  serve({});
  for (const Case& c : cases) {
    home_.server("127.0.0.1", {{"Charset", c.charset}});
    ASSERT_EQ(connect(), 0);
    (void)conn_->Search(u"", u"题名", u"中文");
    std::string term = platform::toNarrow(c.codePage, u"中文");
    EXPECT_TRUE(contains(requests(), "@attr 1=4 " + term + "\n")) << c.charset;
    // Each case then sees only the request it caused itself.
    std::filesystem::remove(dir_ / "requests.log");
  }
}

TEST_F(FixturePeer, DecodesEachKindOfRecord) {
  std::string eng = isoRecord({{"008", field008("eng")},
                               {"245", df('a', "Caf\xE2")},
                               {"880", df('a', kGbkChinese)}});
  std::string chi = eng;
  // In the 008 data, the record's language code starts at offset 35. Writing "chi" over "eng"
  // makes the same bytes count as a Chinese record, which is read whole in the ANSI code page.
  chi.replace(chi.find(field008("eng")) + 35, 3, "chi");
  const std::vector<std::string> recs{
      isoRecord({{"001", "gbk"}, {"200", df('a', kGbkChinese + "\xCA\xE9")}}),  // 中文书
      isoRecord({{"001", "utf8"}, {"200", df('a', kUtf8Chinese)}}),
      eng,
      chi,
      isoRecord({{"245", df('a', "\x1B$1!0#!0$\x1B(B")}}),
      isoRecord({{"245", df('a', "\x1B$$1!0#\x1B((B")}}),
      isoRecord({{"245", df('a', "M\xE8uller \x1B$1!0#")}, {"500", df('a', "\xE8u")}}),
  };
  serve(recs);
  ASSERT_EQ(connect(), 0);
  std::vector<std::u16string> xml = fetchAll();
  ASSERT_EQ(xml.size(), 7u);
  for (const std::u16string& x : xml) {
    // The 22 characters are "FFFFFFFF" (8) followed by "<marc><header>" (14).
    EXPECT_EQ(x.substr(0, 22), u"FFFFFFFF<marc><header>");
    EXPECT_EQ(x.substr(x.size() - 7), u"</marc>");
  }
  EXPECT_EQ(xml[0], u"FFFFFFFF<marc><header>00065nam\x11\x11" u"2200049\x11\x11\x11" u"4500</header>"
                    u"<field name=\"001\">gbk</field><field name=\"200\" indicator=\"\x11\x11\">"
                    u"<sf name=\"a\">中文书</sf></field></marc>");
  EXPECT_TRUE(contains(xml[1], u"中文"));
  EXPECT_TRUE(contains(xml[2], u"Caf\u00E2")) << "245 of an English record read as ISO 8859-1";
  EXPECT_TRUE(contains(xml[2], u"中文")) << "its 880 in the ANSI code page";
  EXPECT_FALSE(contains(xml[3], u"Caf\u00E2")) << "a Chinese record is read whole as GBK";
  EXPECT_TRUE(contains(xml[4], u"\u4E03\u4E09"));
  EXPECT_FALSE(contains(xml[4], u"\x1B"));
  EXPECT_TRUE(contains(xml[5], u"\u4E03"));
  // A start marker without an end marker: the run reaches to the end of its field, as the
  // toolkit reads it from a file.
  EXPECT_FALSE(contains(xml[6], u"\x1B"));
  EXPECT_TRUE(contains(xml[6], u"\u00FC")) << "E8 75 outside segments becomes U+00FC";
  // Record 2 is left out: its 245 is decoded as Latin, unlike the whole-record read that a file
  // gets. Every other record is expected to read exactly as it does when it stands alone in a
  // file.
  for (size_t i : {0, 1, 3, 4, 5, 6}) EXPECT_EQ(xml[i], u"FFFFFFFF" + textFromAFile(dir_, recs[i])) << i;

  // A second search and fetch with the flag off must leave the EACC escapes of record 4 in its
  // text.
  std::vector<std::u16string> kept = fetchAll(0);
  EXPECT_TRUE(contains(kept[4], u"\x1B$1!0#!0$\x1B(B")) << "AutoCvtEacc(0) keeps the escapes";
}

TEST_F(FixturePeer, TruncatedMalformedAndLargeRecordsStayInside) {
  std::string good = isoRecord({{"008", field008("eng")}, {"245", df('a', "Caf\xE2")}, {"500", df('a', "note")}});
  std::string farStart = good;
  // A directory entry is a 3-byte tag, a 4-byte length and a 5-byte start. So 24 + 7 is the start
  // of the first entry, and 24 + 3 (below) is its length.
  farStart.replace(24 + 7, 5, "99999");
  std::string badLength = good;
  badLength.replace(24 + 3, 4, "9999");
  std::vector<MarcField> big{{"008", field008("eng")}};
  // Thirty fields of about 9,000 bytes go past kLargestReadRecord (256,000). That record is
  // converted from its own directory, not by the file reader.
  for (int i = 0; i < 30; ++i) big.push_back({"500", df('a', std::string(9000, 'x') + "\xE2")});
  std::vector<MarcField> bigUtf8{{"001", "u"}};
  // Thirty fields of about 3,000 bytes stay under the limit, so this record is read by the file
  // reader as UTF-8.
  for (int i = 0; i < 30; ++i) bigUtf8.push_back({"500", df('a', std::string(3000, 'y') + kUtf8Chinese)});
  std::vector<std::string> recs{
      good.substr(0, 10),                          // inside the leader
      good.substr(0, 30),                          // inside the directory
      good.substr(0, good.find("Caf") + 2),        // inside the data
      good.substr(0, good.size() - 1),             // no record terminator
      farStart,                                    // 008 beyond the record
      badLength,                                   // a directory length that lies
      std::string(24, '0') + std::string(600, '\x1E'),  // directory made of terminators
      isoRecord({{"245", df('a', "abc\xE4\xB8")}}),     // UTF-8 sequence cut
      isoRecord({{"245", df('a', std::string("\x00\x01\x1A", 3) + "z")}}),
      isoRecord(big),
      isoRecord(bigUtf8),
  };
  serve(recs);
  ASSERT_EQ(connect(), 0);
  std::vector<std::u16string> xml = fetchAll();
  ASSERT_EQ(xml.size(), recs.size());
  // Ten bytes are not even a leader: no record text.
  EXPECT_EQ(xml[0], u"");
  for (size_t i = 1; i < xml.size(); ++i) {
    EXPECT_EQ(xml[i].substr(0, 14), u"FFFFFFFF<marc>") << i;
    EXPECT_EQ(xml[i].substr(xml[i].size() - 7), u"</marc>") << i;
  }
  EXPECT_GT(recs[9].size(), 200000u);
  EXPECT_TRUE(contains(xml[10], u"中文"));
  EXPECT_TRUE(contains(xml[3], u"Caf\u00E2"));
}

TEST_F(FixturePeer, RawRenderAndOidsOfAFixture) {
  home_.server("127.0.0.1", {{"Syntax", "unimarc"}});
  std::string rec = isoRecord({{"001", "raw1"}, {"200", df('a', kGbkChinese + " \x1B$1!0#\x1B(B")}});
  serve({rec});
  ASSERT_EQ(connect(), 0);
  std::unique_ptr<z3950::Record> r = conn_->SearchPqf(u"x")->GetRecord(0);
  ASSERT_FALSE(r->empty());
  std::u16string raw = r->GetRaw();
  // The EACC run is converted and is followed by the field terminator, which GetRaw keeps.
  EXPECT_TRUE(contains(raw, u"中文 \u4E03\x1E"));
  // Auto-conversion is on by default, so the previous value returned is 1.
  EXPECT_EQ(r->AutoCvtEacc(0), 1);
  // The record has no zero byte, so GetRaw covers every byte the server sent.
  EXPECT_EQ(r->GetRaw(), platform::toWide(platform::CP_ACP, rec));
  // The syntax name comes back as YAZ spells it, with the dotted OID of its record syntax.
  EXPECT_EQ(r->GetOIDs(), u"<OIDs><database>Default</database><syntax>Unimarc</syntax><oid>1.2.840.10003.5.1</oid></OIDs>");
  EXPECT_TRUE(contains(requests(), "fetch 1 Unimarc F\n"));
}


TEST_F(FixturePeer, BrokenRecordsReadAsTheToolkitReadsThemFromAFile) {
  const std::string good = isoRecord({{"001", "broken"},
                                      {"200", "1 " + sf('a', kGbkChinese + "\xCA\xE9") + sf('f', "author")},
                                      {"606", "0 " + sf('a', kGbkChinese)}});
  // Each case breaks one number of the leader or of the directory's second entry.
  struct Case {
    const char* what;
    size_t at;
    std::string digits;
  } cases[] = {
      {"base address with a letter", 12, "000f9"},
      {"base address with a minus sign", 12, "-0049"},
      {"base address past the record", 12, "99999"},
      {"a directory length below zero", 24 + 12 + 3, "-001"},
      {"a directory start below zero", 24 + 12 + 7, "-0001"},
  };
  std::vector<std::string> recs;
  // The copy is broken, not `good` itself, so every case starts from the same intact record.
  for (const Case& c : cases) recs.push_back(std::string(good).replace(c.at, c.digits.size(), c.digits));
  recs.push_back("Plain text of forty bytes, and no record");
  serve(recs);
  ASSERT_EQ(connect(), 0);
  auto rs = conn_->SearchPqf(u"any");
  ASSERT_EQ(rs->GetSize(), int32_t(recs.size()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::unique_ptr<z3950::Record> rec = rs->GetRecord(int32_t(i));
    // A broken number must not set an error, because the reader still salvages the record's
    // fields.
    EXPECT_EQ(conn_->GetOptionLong(u"errno"), 0) << cases[i].what;
    const std::u16string expected = textFromAFile(dir_, recs[i]);
    EXPECT_TRUE(contains(expected, u"<sf name=\"a\">中文书</sf>")) << cases[i].what << ": the reader salvages it";
    EXPECT_EQ(rec->GetXml(), u"FFFFFFFF" + expected) << cases[i].what;
    // Turning conversion off makes GetRaw give the server's bytes unchanged, read in the ANSI code
    // page.
    rec->AutoCvtEacc(0);
    EXPECT_EQ(rec->GetRaw(), platform::toWide(platform::CP_ACP, recs[i])) << cases[i].what << ": the server's bytes";
  }
  std::unique_ptr<z3950::Record> junk = rs->GetRecord(int32_t(std::size(cases)));
  // Forty bytes of text hold no record, so the fetch itself leaves 10003 (decoding failed).
  EXPECT_EQ(conn_->GetOptionLong(u"errno"), 10003) << "bytes the reader finds no record in";
  EXPECT_EQ(junk->GetXml(), u"");
}

namespace {

// A term in a prefix query of the caller's own, quoted as the prefix syntax wants.
std::u16string quotedTerm(std::u16string_view term) {
  std::u16string out = u"\"";
  for (char16_t c : term) {
    if (c == u'\\' || c == u'"' || c == u'@') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

}  // namespace

TEST_F(FixturePeer, TermsReachTheServerByteForByte) {
  // The test relies on the ANSI code page putting 5C inside a double-byte character. That is the
  // case where a backslash inside GBK must survive the query's escaping.
  ASSERT_NE(platform::toNarrow(platform::CP_ACP, u"運動").find('\\'), std::string::npos) << "5C is 運's second byte";
  const std::u16string terms[] = {u"運動", u"錦繡", u"誠實", u"C:\\", u"@7", u"16\" LP", u"\\\"@", u"7-111-07578-9"};
  serve({});
  for (const char* charset : {"GBK", "utf8"}) {
    home_.server("127.0.0.1", {{"Charset", charset}});
    const int codePage = std::string(charset) == "utf8" ? platform::CP_UTF8 : platform::CP_ACP;
    ASSERT_EQ(connect(), 0);
    for (const std::u16string& term : terms) {
      // Both query forms must put the same bytes into the log, in the code page that the server's
      // Charset selects.
      const std::string expected = "terms " + hex(platform::toNarrow(codePage, term)) + "\n";
      // Under an access point of the map, as a parallel search sends it; as a prefix query
      // of the caller's, as Gleanex and Setuply send theirs.
      for (bool ownQuery : {false, true}) {
        // The log is removed before each search, so a match can only come from this term.
        std::filesystem::remove(dir_ / "requests.log");
        if (ownQuery) (void)conn_->SearchPqf(u"@attr 1=7 " + quotedTerm(term));
        else (void)conn_->Search(u"", u"题名", term);
        EXPECT_EQ(conn_->GetOptionLong(u"errno"), 0) << charset << " " << platform::toUtf8(term) << " " << ownQuery;
        EXPECT_TRUE(contains(requests(), expected))
            << charset << " " << platform::toUtf8(term) << " " << ownQuery << "\n" << requests();
      }
    }
  }
}
