// kelvra-admin as a cataloguer uses it: set up a server, import records, put a document,
// and reach all of it through the automation objects.
#include "kelvra_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using ktest::admin;
using ktest::iso2709;

// A shell word.
std::string shellWord(const std::string& s) { return "'" + s + "'"; }

// Runs each test once per backend; on PostgreSQL the server is laid out on a scratch database, on
// SQLite it is a local file under the temporary home.
class KelvraAdmin : public ::testing::TestWithParam<ktest::Backend> {
 protected:
  bool shared() const { return GetParam() == ktest::Backend::PostgreSQL; }
  /// \brief Sets up the server `name` as a cataloguer of this backend would.
  std::string createServer(const std::string& name, int* rc) {
    // A successful create prints nothing, so callers compare the returned output with "" and read
    // the exit status from *rc.
    if (!shared()) return admin("create-server " + name, rc);
    // The scratch database is made on the first call and reused by later ones in the same test, so
    // every shared server of one test names the same PostgreSQL database.
    if (!scratch) scratch = std::make_unique<ktest::ScratchDatabase>();
    // The connection string holds spaces, so it is quoted as a single shell word.
    return admin("create-shared-server " + name + " " + shellWord(scratch->conninfo()), rc);
  }
  // Owns the scratch PostgreSQL database for the fixture's lifetime; stays null on the SQLite
  // backend.
  std::unique_ptr<ktest::ScratchDatabase> scratch;
};

TEST_P(KelvraAdmin, SetsUpAServerThatTheObjectsServe) {
  qtest::TempHome home;
  qtest::TempDir dir;
  // Registers the automation servers so that the CreateDispatch calls further down can find
  // Kelvra.Server and the other objects.
  ASSERT_EQ(qtest::run(std::string(QORVEL_REGSVR) + " " + QORVEL_SERVERS), 0);
  int rc = 0;
  EXPECT_EQ(createServer("lib", &rc), "");
  ASSERT_EQ(rc, 0);
  // Only the exit status matters here: "lib" now exists on this workstation, whichever backend
  // made it.
  admin("create-server lib", &rc);
  EXPECT_NE(rc, 0);  // taken
  admin("add-account lib cat 'pass word'", &rc);
  ASSERT_EQ(rc, 0);
  admin("create-db lib books.mrc", &rc);
  ASSERT_EQ(rc, 0);
  // Refused because a database is found by its name up to the first ".", so "books" clashes with
  // "books.mrc".
  admin("create-db lib books", &rc);
  EXPECT_NE(rc, 0);  // the same shown name
  admin("create-db lib cfg.xml", &rc);
  ASSERT_EQ(rc, 0);

  // Two ISO 2709 records: A1 carries ISBN 7-5053-1234-0 with a price in $d; A2 carries ISBN
  // 9787020012343.
  std::string file = iso2709({{"001", "A1"}, {"010", "  \x1F" "a7-5053-1234-0\x1F" "dCNY25.00"}, {"200", "1 \x1F" "aRecords"}}) +
                     iso2709({{"001", "A2"}, {"010", "  \x1F" "a9787020012343"}});
  qtest::writeFile(dir / "in.iso", file);
  EXPECT_EQ(admin("import lib books " + (dir / "in.iso").string(), &rc), "2 records stored\n");
  EXPECT_EQ(rc, 0);
  // The text import takes one record per line, with or without the leading "FFFFFFFF"; its first
  // record repeats A2's ISBN, so records 2 and 3 share it.
  qtest::writeFile(dir / "in.txt", "FFFFFFFF" + platform::toUtf8(ktest::recordText(u"9787020012343")) + "\n" +
                                       platform::toUtf8(ktest::recordText(u"7020012345")));
  EXPECT_EQ(admin("import lib books " + (dir / "in.txt").string(), &rc), "2 records stored\n");
  // An unclosed <marc> is not a record, so the import fails.
  qtest::writeFile(dir / "bad.txt", "<marc><header>x</header>");
  admin("import lib books " + (dir / "bad.txt").string(), &rc);
  EXPECT_NE(rc, 0);
  qtest::writeFile(dir / "from.xml", "<from><ap alias=\"ISBN\"/></from>");
  admin("put-document lib cfg from " + (dir / "from.xml").string(), &rc);
  ASSERT_EQ(rc, 0);

  // Numbers follow import order (A1=1, A2=2, then 3 and 4 from the text file), so the shared ISBN
  // matches 2 and 3.
  EXPECT_EQ(admin("search lib books \"_@@010\\$a='_{{9787020012343}}'\""), "2\n3\n");
  // Drops one closing brace, so the term is unbalanced and the command reports that it is not a
  // query.
  EXPECT_EQ(admin("search lib books \"_@@010\\$a='_{{9787020012343}\""), 
            "kelvra-admin: not a query: _@@010$a='_{{9787020012343}\n");
  // A database whose name has an extension other than .mrc is shown as holding documents only.
  EXPECT_EQ(admin("list lib"),
            "database books.mrc (records: 4 records, 0 documents)\n"
            "database cfg.xml (documents only: 0 records, 1 documents)\n"
            "account cat\naccount public\n");
  // The list tells shared servers from local ones by the "(shared)" suffix.
  EXPECT_EQ(admin("list"), shared() ? "lib (shared)\n" : "lib\n");
  EXPECT_EQ(admin("get-document lib cfg from"), "<from><ap alias=\"ISBN\"/></from>\n");

  CKelvraServerDriver server;
  CKelvraDbaseDriver dbase;
  CKelvraRecordSetDriver set;
  CKelvraRecordDriver record;
  ASSERT_TRUE(server.CreateDispatch(u"Kelvra.Server") && dbase.CreateDispatch(u"Kelvra.Dbase") &&
              set.CreateDispatch(u"Kelvra.RecordSet") && record.CreateDispatch(u"Kelvra.Record"));
  // The automation object takes the server name before the ":", here the "lib" made above.
  ASSERT_EQ(server.Connect(u"lib:210", u"001"), 0);
  // A prefix of the real password must fail: the whole stored hash has to match.
  EXPECT_EQ(server.Login(u"cat", u"pass"), kelvra::kLoginFailed);
  ASSERT_EQ(server.Login(u"cat", u"pass word"), 0);
  ASSERT_EQ(dbase.SetServer(server.m_lpDispatch, -1), 0);
  // Names come back in full, each followed by ";", including the trailing one.
  EXPECT_EQ(dbase.GetDatabaseList(), u"books.mrc;cfg.xml;");
  // Opening by the shown name "books" resolves to books.mrc.
  ASSERT_EQ(dbase.Open(server.m_lpDispatch, u"books"), 0);
  ASSERT_EQ(set.Search(dbase.m_lpDispatch, ktest::isbnQuery(u"7-5053-1234-0")), 0);
  ASSERT_EQ(set.GetCount(0x5103), 1);
  ASSERT_EQ(record.Load(set.m_lpDispatch, 0), 0);
  std::u16string text = record.GetText();
  // The automation text carries the 8-character "FFFFFFFF" prefix ahead of the internal record
  // text.
  EXPECT_EQ(text.substr(0, 14), u"FFFFFFFF<marc>");
  EXPECT_NE(text.find(u"<sf name=\"d\">CNY25.00</sf>"), std::u16string::npos);
  // kelvra-admin shows the same record without that prefix, hence substr(8).
  EXPECT_EQ(admin("show lib books 1"), platform::toUtf8(text.substr(8)) + "\n");
  ASSERT_EQ(dbase.Open(server.m_lpDispatch, u"cfg"), 0);
  EXPECT_EQ(dbase.GetDocument(u"from"), u"<from><ap alias=\"ISBN\"/></from>");
}

// Two commands started at once; what each printed and its exit status, "a=0 b=0" when both
// succeeded.
std::string atOnce(const std::string& a, const std::string& b, std::string* statuses) {
  // Both commands run in background subshells, and each echoes its own status line, in whatever
  // order they finish.
  std::string out;
  qtest::run("(" + a + " >/dev/null 2>&1; echo a=$?) & (" + b + " >/dev/null 2>&1; echo b=$?) & wait", &out);
  *statuses = (out.find("a=0") != std::string::npos && out.find("b=0") != std::string::npos) ? "a=0 b=0" : out;
  return out;
}

// Two workstations setting up one new database at once both succeed, with one account
// "public"; the same new account added from both at once is there once, with either
// password. On SQLite the second workstation is a second program on the same file.
TEST_P(KelvraAdmin, SettingUpFromTwoWorkstationsAtOnceSucceeds) {
  // Repeated so that a race between the two setups has several chances to show.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    qtest::TempHome first;
    // Prefixing a command with this assignment makes it run as the first workstation, while
    // unprefixed commands use the second home.
    std::string elsewhere = "QORVEL_HOME=" + first.path().string() + " ";
    qtest::TempHome second;  // the current home from here on
    std::string statuses;
    if (shared()) {
      // A fresh database each round, so every round lays out the layout from scratch with two
      // racing workstations.
      scratch = std::make_unique<ktest::ScratchDatabase>();
      std::string make = std::string(KELVRA_ADMIN) + " create-shared-server team " + shellWord(scratch->conninfo());
      atOnce(elsewhere + make, make, &statuses);
      EXPECT_EQ(statuses, "a=0 b=0");
    } else {
      int rc = 0;
      admin("create-server team", &rc);
      ASSERT_EQ(rc, 0);
      // On SQLite both commands share one home, and so one file.
      elsewhere.clear();
    }
    std::string add = std::string(KELVRA_ADMIN) + " add-account team newcat ";
    atOnce(elsewhere + add + "one", add + "two", &statuses);
    EXPECT_EQ(statuses, "a=0 b=0");
    // Despite the two simultaneous adds, "newcat" is listed once, beside the single "public".
    EXPECT_EQ(admin("list team"), "account newcat\naccount public\n");
    std::shared_ptr<kelvra::Store> store = kelvra::Store::open(u"team", nullptr);
    ASSERT_TRUE(store);
    // Either password may win the race, but exactly one of them must be in force.
    EXPECT_TRUE(store->checkLogin(u"newcat", u"one", nullptr) || store->checkLogin(u"newcat", u"two", nullptr));
  }
}

// Instantiates every KelvraAdmin test for both backends.
KELVRA_ON_BOTH_BACKENDS(KelvraAdmin);

// Two workstations (two homes) name one PostgreSQL database: both see the same databases,
// accounts, records and documents, whichever of them set it up.
TEST(KelvraAdminShared, WorkstationsNamingOneDatabaseShareEverything) {
  ktest::ScratchDatabase db;
  qtest::TempDir dir;
  qtest::writeFile(dir / "rec.txt", platform::toUtf8(ktest::recordText(u"9787020012343")));
  qtest::writeFile(dir / "help.htm", "<html>帮助</html>");
  int rc = 0;
  {
    qtest::TempHome first;
    ASSERT_EQ(admin("create-shared-server team " + shellWord(db.conninfo()), &rc), "");
    ASSERT_EQ(rc, 0);
    // servers.ini records connection strings, and it is left readable and writable by its owner
    // alone.
    EXPECT_EQ(std::filesystem::status(first.path() / "kelvra" / "servers.ini").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    admin("add-account team cat secret", &rc);
    ASSERT_EQ(rc, 0);
    admin("create-db team books", &rc);
    admin("create-db team config.xml", &rc);
    EXPECT_EQ(admin("import team books " + (dir / "rec.txt").string()), "1 records stored\n");
    admin("put-document team config help.htm " + (dir / "help.htm").string(), &rc);
    ASSERT_EQ(rc, 0);
  }
  qtest::TempHome second;
  // The second home does not name "team" yet, so the list prints an error and fails.
  EXPECT_NE(admin("list team", &rc), "");
  EXPECT_NE(rc, 0);  // not named on this workstation yet
  // Joins under another spelling; the name is only this workstation's entry, and the data seen is
  // the one database's.
  ASSERT_EQ(admin("create-shared-server Team " + shellWord(db.conninfo()), &rc), "");
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(admin("list Team"),
            "database books (records: 1 records, 0 documents)\n"
            "database config.xml (documents only: 0 records, 1 documents)\n"
            "account cat\naccount public\n");
  // A record from the second workstation continues the shared numbering, becoming record 2.
  EXPECT_EQ(admin("import Team books " + (dir / "rec.txt").string()), "1 records stored\n");
  EXPECT_EQ(admin("search Team books \"_@@010\\$a='_{{9787020012343}}'\""), "1\n2\n");
  EXPECT_EQ(admin("get-document Team config help.htm"), "<html>帮助</html>\n");

  ASSERT_EQ(qtest::run(std::string(QORVEL_REGSVR) + " " + QORVEL_SERVERS), 0);
  CKelvraServerDriver server;
  ASSERT_TRUE(server.CreateDispatch(u"Kelvra.Server"));
  EXPECT_EQ(server.Connect(u"Team:5432", u"001"), 0);
  EXPECT_EQ(server.Login(u"cat", u"secret"), 0);

  // The shared entry "Team" makes the name taken for a local server as well.
  EXPECT_EQ(admin("create-server Team", &rc), "kelvra-admin: cannot create server 'Team' (taken or unusable name)\n");
  EXPECT_NE(rc, 0);
  EXPECT_EQ(admin("forget-server Team", &rc), "");
  EXPECT_EQ(rc, 0);
  // Forgetting removes only the workstation's entry, so nothing is listed while the database
  // itself remains.
  EXPECT_EQ(admin("list"), "");
  EXPECT_EQ(admin("forget-server Team", &rc), "kelvra-admin: no shared server 'Team'\n");
  EXPECT_NE(rc, 0);
}

TEST(KelvraAdminShared, RefusesWhatIsNoPostgresqlDatabase) {
  qtest::TempHome home;
  int rc = 0;
  struct Case {
    std::string args, says;
  } cases[] = {
      {"create-shared-server x 'host=127.0.0.1 nosuchkey=1'",
       "kelvra-admin: not a PostgreSQL connection: invalid connection option \"nosuchkey\"\n"},
      {"create-shared-server x ''", "kelvra-admin: cannot create server 'x' (taken or unusable name)\n"},
      {"create-shared-server 'a]b' " + shellWord(ktest::postgresServer()),
       "kelvra-admin: cannot create server 'a]b' (taken or unusable name)\n"},
      // A port where nothing listens: libpq's own reason follows.
      {"create-shared-server x 'host=127.0.0.1 port=1 connect_timeout=2'",
       "kelvra-admin: cannot set up server 'x' on the PostgreSQL database: connection to server at"},
  };
  // Only the start of the output is compared, because libpq's own wording follows the last case's
  // fixed text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out = admin(c.args, &rc);
    EXPECT_EQ(out.substr(0, c.says.size()), c.says);
    EXPECT_NE(rc, 0);
  }
  // None of the refused setups leaves a server listed or writes servers.ini.
  EXPECT_EQ(admin("list"), "");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "kelvra" / "servers.ini"));
}

// A workstation may join as a role that can read and write the tables but create nothing.
TEST(KelvraAdminShared, JoinsAsARoleThatMayNotCreate) {
  ktest::ScratchDatabase db;
  qtest::TempDir dir;
  qtest::writeFile(dir / "rec.txt", platform::toUtf8(ktest::recordText(u"9787020012343")));
  int rc = 0;
  {
    qtest::TempHome first;
    admin("create-shared-server team " + shellWord(db.conninfo()), &rc);
    ASSERT_EQ(rc, 0);
    admin("create-db team books", &rc);
    ASSERT_EQ(rc, 0);
  }
  // The process id keeps the role name from clashing with concurrent test runs on the same
  // PostgreSQL server.
  std::string role = "kt_joiner_" + std::to_string(getpid());
  // The role may read and write existing tables and use their sequences but is given no right to
  // create anything.
  ktest::storeValue(ktest::Backend::PostgreSQL, db.conninfo(),
                    "DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN; " +
                        "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role + "; " +
                        "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role);
  qtest::TempHome second;
  std::string as = db.conninfo() + " user=" + role;
  // Joining must still succeed when the role could not lay out or change the database.
  EXPECT_EQ(admin("create-shared-server team " + shellWord(as), &rc), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(admin("import team books " + (dir / "rec.txt").string()), "1 records stored\n");
  EXPECT_EQ(admin("list team books"), "record 1\n");
  // Hands back anything the role owns and drops it, so the role does not outlive the test.
  ktest::storeValue(ktest::Backend::PostgreSQL, db.conninfo(),
                    "REASSIGN OWNED BY " + role + " TO CURRENT_USER; DROP OWNED BY " + role + "; DROP ROLE " + role);
}

}  // namespace
