// kelvra-admin import on a server that fails partway: it stops at the first record the
// server could not take (after connecting again once), says how many were stored and where
// it stopped, and goes on from there without storing any record twice.
#include "kelvra_fixture.h"
#include "proxy.h"

#include <platform/codepage.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <regex>

namespace {

using ktest::admin;
using ktest::recordText;

// Five records, the third one titled "sabotage"; one record text a line.
std::string fiveRecords() {
  std::string text;
  for (int i = 1; i <= 5; ++i)
    text += "FFFFFFFF" + platform::toUtf8(recordText(platform::ascii("978702000000" + std::to_string(i)),
                                                     i == 3 ? u"sabotage" : u"题名")) + "\n";
  return text;
}

// The command the stop message tells the user to run next, without "kelvra-admin ".
std::string goOn(const std::string& out) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("go on with: kelvra-admin ([^\n]*)"))) return "";
  return m[1];
}

class KelvraImport : public ktest::KelvraTest {
 protected:
  // Every record of "books" stored once: numbers 1..n, each ISBN found once.
  void expectEachOnce(int n) {
    std::optional<kelvra::DatabaseInfo> books = store->findDatabase(u"books", nullptr);
    ASSERT_TRUE(books);
    std::vector<int32_t> numbers, expected;
    ASSERT_EQ(store->recordNumbers(books->id, numbers), 0);
    for (int32_t i = 1; i <= n; ++i) expected.push_back(i);
    EXPECT_EQ(numbers, expected);
    for (int i = 1; i <= n; ++i) {
      std::vector<int32_t> hits;
      ASSERT_EQ(store->search(books->id, *kelvra::parseQuery(ktest::isbnQuery(platform::ascii("978702000000" + std::to_string(i)))),
                              hits),
                0);
      EXPECT_EQ(hits.size(), 1u) << i;
    }
  }
};

// The third record fails each time: on SQLite a trigger refuses it, on PostgreSQL the server
// drops the connection under it (so the import connects again and tries once more).
TEST_P(KelvraImport, StopsWhereTheServerFailsAndGoesOnFromThere) {
  qtest::TempDir dir;
  std::string file = (dir / "in.txt").string();
  qtest::writeFile(file, fiveRecords());
  bool pg = GetParam() == ktest::Backend::PostgreSQL;
  sabotage();
  int rc = 0;
  std::string out = admin("import main books " + file, &rc);
  EXPECT_NE(rc, 0);
  std::string refused = pg ? "kelvra-admin: record 3 not stored (code 66: " : "kelvra-admin: record 3 not stored (code 12: sabotage)\n";
  EXPECT_NE(out.find(refused), std::string::npos) << out;
  EXPECT_NE(out.find("\n2 records stored\nkelvra-admin: import stopped at record 3 of 5; go on with: kelvra-admin import "
                     "--from 3 main books " + file + "\n"),
            std::string::npos)
      << out;
  expectEachOnce(2);

  endSabotage();
  ASSERT_EQ(goOn(out), "import --from 3 main books " + file);
  EXPECT_EQ(admin(goOn(out), &rc), "3 records stored\n");
  EXPECT_EQ(rc, 0);
  expectEachOnce(5);

  EXPECT_EQ(admin("import --from 6 main books " + file, &rc), "kelvra-admin: " + file + " holds 5 records: there is no record 6\n");
  EXPECT_NE(rc, 0);
  EXPECT_EQ(admin("import --from x main books " + file, &rc), "kelvra-admin: not a record of the file: x\n");
  EXPECT_EQ(admin("import --token 12 main books " + file, &rc), "kelvra-admin: not a store token: 12\n");
  expectEachOnce(5);
}

// A store under a token that landed before stores nothing and answers that record; the
// tokens are unique in the database.
TEST_P(KelvraImport, AStoreUnderATokenThatLandedStoresNothing) {
  std::optional<kelvra::DatabaseInfo> books = store->findDatabase(u"books", nullptr);
  ASSERT_TRUE(books);
  std::string token = kelvra::Store::newToken();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_NE(kelvra::Store::newToken(), token);
  int32_t first = 0, again = 0;
  bool existed = true;
  ASSERT_EQ(store->addRecord(books->id, recordText(u"9787020000001"), &first, token, &existed), 0);
  EXPECT_FALSE(existed);
  ASSERT_EQ(store->addRecord(books->id, recordText(u"9787020000002"), &again), 0);
  ASSERT_EQ(store->addRecord(books->id, recordText(u"9787020000001"), &again, token, &existed), 0);
  EXPECT_TRUE(existed);
  EXPECT_EQ(again, first);
  expectEachOnce(2);
  EXPECT_EQ(sql(GetParam() == ktest::Backend::PostgreSQL
                    ? "SELECT count(*) FROM pg_indexes WHERE indexname = 'records_token' AND indexdef LIKE 'CREATE UNIQUE%'"
                    : "SELECT count(*) FROM sqlite_master WHERE name = 'records_token' AND sql LIKE 'CREATE UNIQUE%'"),
            "1");
}

// The memory an import takes does not grow with its file. The import runs under a limit of
// 192 MiB of address space (the program takes about 100 MiB before it reads a byte) on files
// of 72 MiB, which a read of the whole file, with its text and its records beside it, could
// not hold; each goes in whole. A sanitizer's shadow memory takes no such limit: there the
// imports run without it, on files of 8 MiB.
TEST_P(KelvraImport, AFileLargerThanItsMemoryLimitGoesInWhole) {
  constexpr rlim_t kLimit = rlim_t(192) << 20;
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kLimited = false;
#else
  constexpr bool kLimited = true;
#endif
  constexpr size_t kFileSize = size_t(kLimited ? 72 : 8) << 20;
  auto isbn = [](int i) { return std::to_string(9787030000000 + i); };
  std::u16string note;  // about 3.4 KB in UTF-8
  for (int i = 0; i < 60; ++i) note += u"本书精选先秦至明清各代的优秀文学作品\x11";
  struct Form {
    const char* what;
    std::function<std::string(int)> record;
  } forms[] = {
      {"internal record text in UTF-8, 40 notes a record",
       [&](int i) {
         std::u16string t = recordText(platform::ascii(isbn(i)));
         t.resize(t.size() - std::u16string_view(u"</marc>").size());
         for (int n = 0; n < 40; ++n) t += u"<field name=\"330\" indicator=\"\x11\x11\"><sf name=\"a\">" + note + u"</sf></field>";
         return "FFFFFFFF" + platform::toUtf8(t + u"</marc>") + "\n";
       }},
      {"ISO 2709, ten notes of 9,000 bytes a record",
       [&](int i) {
         std::vector<ktest::IsoField> fields{{"001", "A" + std::to_string(i)}, {"010", "  \x1F" "a" + isbn(i)}};
         for (int n = 0; n < 10; ++n) fields.push_back({"330", "  \x1F" "a" + std::string(9000, char('a' + n))});
         return ktest::iso2709(fields);
       }},
  };
  std::optional<kelvra::DatabaseInfo> books = store->findDatabase(u"books", nullptr);
  ASSERT_TRUE(books);
  qtest::TempDir dir;
  const std::string file = (dir / "in").string(), log = (dir / "log").string();
  int total = 0;
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    int records = 0;
    {
      std::string bytes;
      while (bytes.size() < kFileSize) bytes += f.record(total + ++records);
      qtest::writeFile(file, bytes);
    }
    const std::string command = std::string(KELVRA_ADMIN) + " import main books " + file + " >" + log + " 2>&1";
    int rc = qtest::inChildProcess([&] {
      rlimit limit{kLimit, kLimit};
      if (kLimited && setrlimit(RLIMIT_AS, &limit) != 0) return 125;
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(qtest::readFile(log).substr(0, 1000), std::to_string(records) + " records stored\n");
    total += records;
    EXPECT_EQ(sql("SELECT count(*) FROM records"), std::to_string(total));
    std::vector<int32_t> hits;
    ASSERT_EQ(store->search(books->id, *kelvra::parseQuery(ktest::isbnQuery(platform::ascii(isbn(total)))), hits), 0);
    EXPECT_EQ(hits, std::vector<int32_t>{total});
  }
}

KELVRA_ON_BOTH_BACKENDS(KelvraImport);

// The import reads internal record text as a file of it comes: in UTF-8, with its mark or
// without, in UTF-16LE after FF FE, or in the ANSI code page (GBK) when a byte anywhere in
// the file, even past its first megabyte, is no UTF-8; records behind prefixes and line
// breaks. A pipe, which cannot be read twice, is taken a record at a time, each in UTF-8
// when it is. A record longer than any record can be, and one the file ends inside, are
// refused and the records around them stored.
TEST(KelvraImportForms, RecordTextIsReadInEveryFormItComesIn) {
  qtest::TempHome home;
  qtest::TempDir dir;
  int rc = 0;
  admin("create-server main", &rc);
  ASSERT_EQ(rc, 0);
  auto record = [](int i, std::u16string_view title) {
    return recordText(platform::ascii(std::to_string(9787020000000 + i)), title);
  };
  auto utf16 = [](std::u16string_view text) {
    std::string out = "\xFF\xFE";
    for (char16_t c : text) out += {char(c & 0xFF), char(c >> 8)};
    return out;
  };
  std::string asciiFirst;  // over a megabyte of records before the first GBK byte
  int ascii = 0;
  while (asciiFirst.size() < (size_t(3) << 19)) asciiFirst += platform::toUtf8(record(++ascii, u"title")) + "\n";
  const std::string refused = "kelvra-admin: record 2 not stored (code 10)\nkelvra-admin: record 4 not stored (code 10)\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string title;  // of the last record stored
    std::string out;
    bool piped = false;
  } cases[] = {
      {"UTF-8, record prefixes and CR LF",
       "FFFFFFFF" + platform::toUtf8(record(1, u"一")) + "\r\nFFFFFFFF" + platform::toUtf8(record(2, u"二")) + "\r\n", u"二",
       "2 records stored\n"},
      {"UTF-8 after its mark", "\xEF\xBB\xBF" + platform::toUtf8(record(1, u"一") + record(2, u"二")), u"二",
       "2 records stored\n"},
      {"UTF-16LE after FF FE", utf16(u"FFFFFFFF" + record(1, u"一") + u"\r\nFFFFFFFF" + record(2, u"二") + u"\r\n"), u"二",
       "2 records stored\n"},
      {"GBK, its first byte past the first megabyte", asciiFirst + platform::toNarrow(platform::CP_GBK, record(0, u"题名")),
       u"题名", std::to_string(ascii + 1) + " records stored\n"},
      {"through a pipe, in UTF-8 and in GBK",
       "FFFFFFFF" + platform::toUtf8(record(1, u"一")) + "\nFFFFFFFF" + platform::toNarrow(platform::CP_GBK, record(2, u"题名")),
       u"题名", "2 records stored\n", true},
      {"a record too long and a record the file ends inside",
       platform::toUtf8(record(1, u"一")) + "<marc>" + std::string(size_t(5) << 20, 'x') + "</marc>" +
           platform::toUtf8(record(2, u"二")) + "<marc><header>",
       u"二", refused + "2 records stored, 2 refused\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = "db" + std::to_string(++n), file = (dir / db).string();
    admin("create-db main " + db, &rc);
    ASSERT_EQ(rc, 0);
    qtest::writeFile(file, c.bytes);
    std::string out;
    if (c.piped)
      rc = qtest::run("cat " + file + " | " + KELVRA_ADMIN + " import main " + db + " /dev/stdin 2>&1", &out);
    else
      out = admin("import main " + db + " " + file, &rc);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(rc, c.out.find("refused") == std::string::npos ? 0 : 1);
    std::string stored = c.out.substr(c.out.rfind('\n', c.out.size() - 2) + 1);
    stored = stored.substr(0, stored.find(' '));
    EXPECT_EQ(admin("search main " + db + " \"_@@200\\$a='_{{" + platform::toUtf8(c.title) + "}}'\""), stored + "\n");
  }
}

// The COMMIT of the second batch of an import is cut off: it lands and the server answers
// again (the store asks and goes on), it never reaches the server (the batch is stored
// again), or it lands and the server stays away (the import stops with the batch's token,
// and going on with it finds the batch stored). Whatever became of it, every record is
// stored once.
TEST(KelvraImportShared, ABatchWhoseCommitIsCutOffIsStoredOnce) {
  ASSERT_EQ(qtest::run(std::string(QORVEL_REGSVR) + " " + QORVEL_SERVERS), 0);
  constexpr int kRecords = 2500;  // more than two batches' worth
  qtest::TempDir dir;
  std::string file = (dir / "in.txt").string(), text;
  for (int i = 1; i <= kRecords; ++i)
    text += "FFFFFFFF" + platform::toUtf8(recordText(platform::ascii(std::to_string(9787020000000 + i)))) + "\n";
  qtest::writeFile(file, text);
  const std::string all = std::to_string(kRecords) + "," + std::to_string(kRecords) + "," + std::to_string(kRecords);
  struct Case {
    const char* what;
    bool reaches, staysAway;
  } cases[] = {
      {"landed, the server answers again", true, false},
      {"never reached the server", false, false},
      {"landed, the server stays away", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qtest::TempHome home;
    ktest::ScratchDatabase db;
    ktest::Proxy proxy(ktest::portOf(db.conninfo()));
    int rc = 0;
    admin("create-shared-server team '" + ktest::withPort(db.conninfo(), proxy.port()) + "'", &rc);
    ASSERT_EQ(rc, 0);
    admin("create-db team books", &rc);
    ASSERT_EQ(rc, 0);
    ktest::setTimeLimit(home.path(), u"team", 2);
    // Records stored, numbers given (once each), the highest; ISBNs indexed, each once.
    auto records = [&] {
      return ktest::storeValue(ktest::Backend::PostgreSQL, db.conninfo(),
                               "SELECT count(*) || ',' || count(DISTINCT number) || ',' || coalesce(max(number), 0) FROM records");
    };
    auto isbns = [&] {
      return ktest::storeValue(ktest::Backend::PostgreSQL, db.conninfo(),
                               "SELECT count(*) || ',' || count(DISTINCT key) FROM terms WHERE tag = '010'");
    };

    proxy.cutAfterCommit(2, c.staysAway, c.reaches);
    std::string out = admin("import team books " + file, &rc);
    EXPECT_EQ(proxy.cuts(), 1);
    if (!c.staysAway) {
      EXPECT_EQ(out, std::to_string(kRecords) + " records stored\n");
      EXPECT_EQ(rc, 0);
    } else {
      EXPECT_NE(rc, 0);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(out, m, std::regex("kelvra-admin: records ([0-9]+) to ([0-9]+) may have been stored \\(code 14: ")))
          << out;
      const int first = std::stoi(m[1]), last = std::stoi(m[2]);
      EXPECT_GT(first, 1);
      EXPECT_NE(out.find("\n" + std::to_string(first - 1) + " records stored\n"), std::string::npos) << out;
      EXPECT_TRUE(std::regex_match(goOn(out), std::regex("import --from " + std::to_string(first) +
                                                         " --token [0-9a-f]{32} team books " + file)))
          << out;
      EXPECT_EQ(records(), std::to_string(last) + "," + std::to_string(last) + "," + std::to_string(last));

      proxy.refuse(false);
      EXPECT_EQ(admin(goOn(out), &rc), "kelvra-admin: records " + std::to_string(first) + " to " + std::to_string(last) +
                                           " were stored already, as numbers " + std::to_string(first) + " to " +
                                           std::to_string(last) + "\n" + std::to_string(kRecords - last) +
                                           " records stored\n");
      EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(records(), all);
    EXPECT_EQ(isbns(), std::to_string(kRecords) + "," + std::to_string(kRecords));
  }
}

}  // namespace
