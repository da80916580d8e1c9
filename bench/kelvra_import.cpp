// bench-libs: kelvra_store
// The record server at a library's size: kelvra-admin import of N catalogue records (ISO 2709
// in GBK, about 700 bytes each) into a local server (SQLite) and into a shared one (a
// PostgreSQL server of the run's own, started as the record-server tests start theirs),
// beside a bulk load of the very rows it stored by the database's own tool in the same run:
// sqlite3's .import and psql's COPY, into a server laid out alike. Then searches as Gleanex
// makes them (an ISBN in 010 $a, 010 $z or 020 $a) on the database the import left, which
// has no statistics. Plain program: prints records per second, the ratio of the import to
// the bulk load, and the median and 90th percentile of a search.
//   kelvra_import [N ...]    (default: 100000 1000000)
// Needs the Debian packages sqlite3 and postgresql; takes about 12 GB of /tmp at 1,000,000.
#include "catalogue_records.h"

#include "store/query.h"
#include "store/store.h"

#include <platform/text.h>
#include <qorvel_testing/testing.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSearches = 2000;

const std::string kAdmin = (qtest::binaryDir() / "outside" / "kelvra" / "kelvra-admin").string();
const std::string kPostgres = (qtest::sourceDir() / "outside" / "kelvra" / "tests" / "postgres.sh").string();

// A shell word (the paths and connection strings here hold no quote).
std::string word(const std::string& s) { return "'" + s + "'"; }

// Runs a command; its wall-clock seconds, or -1 when it failed (its output then shown).
double timed(const std::string& command, std::string* out = nullptr) {
  std::string printed;
  Clock::time_point start = Clock::now();
  int rc = qtest::run(command + " 2>&1", &printed);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (out) *out = printed;
  if (rc != 0) {
    std::printf("failed (%d): %s\n%s\n", rc, command.c_str(), printed.substr(0, 2000).c_str());
    return -1;
  }
  return seconds;
}

bool admin(const std::string& args) { return timed(kAdmin + " " + args) >= 0; }

// An import of the whole file; its seconds, or -1.
double import(const std::string& server, const std::string& file, int records) {
  std::string out;
  double seconds = timed(kAdmin + " import " + server + " books " + word(file), &out);
  if (seconds >= 0 && out != std::to_string(records) + " records stored\n") {
    std::printf("the import said: %s\n", out.substr(0, 2000).c_str());
    return -1;
  }
  return seconds;
}

struct Searches {
  double median = -1, p90 = -1;
};

// Searches for the ISBNs of records picked at random, each of which must find its record.
Searches search(const std::u16string& server, int records) {
  Searches out;
  int32_t error = 0;
  std::shared_ptr<kelvra::Store> store = kelvra::Store::open(server, &error);
  if (!store) return out;
  std::optional<kelvra::DatabaseInfo> books = store->findDatabase(u"books", &error);
  if (!books) return out;
  std::mt19937 pick(20240115);
  std::vector<double> ms;
  for (int i = 0; i < kSearches; ++i) {
    int n = int(pick() % uint32_t(records)) + 1;
    std::u16string isbn = platform::fromUtf8(bench::isbnOf(n));
    auto query = kelvra::parseQuery(u"_@@010$a='_{{" + isbn + u"}}' _**or _@@010$z='_{{" + isbn + u"}}' _**or _@@020$a='_{{" +
                                    isbn + u"}}'");
    std::vector<int32_t> hits;
    Clock::time_point start = Clock::now();
    int32_t rc = store->search(books->id, *query, hits);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (rc != 0 || hits != std::vector<int32_t>{n}) {
      std::printf("a search for record %d failed\n", n);
      return out;
    }
  }
  std::sort(ms.begin(), ms.end());
  out.median = ms[ms.size() / 2];
  out.p90 = ms[ms.size() * 9 / 10];
  return out;
}

struct Row {
  int records;
  const char* backend;
  const char* bulkTool;
  double import = -1, bulk = -1;
  Searches searches;
};

void print(const Row& r) {
  auto rate = [&](double s) { return s > 0 ? r.records / s : 0.0; };
  std::printf("%9d  %-10s  import %8.0f rec/s  %-8s %8.0f rec/s  ratio %5.2f  search median %7.3f ms  p90 %7.3f ms\n",
              r.records, r.backend, rate(r.import), r.bulkTool, rate(r.bulk),
              r.import > 0 && r.bulk > 0 ? r.bulk / r.import : 0.0, r.searches.median, r.searches.p90);
  std::fflush(stdout);
}

Row onSqlite(const std::string& file, int records, const qtest::TempDir& dir) {
  Row row{records, "SQLite", ".import", -1, -1, {}};
  qtest::TempHome home;
  const std::string kelvra = (home.path() / "kelvra").string();
  if (!admin("create-server main") || !admin("create-db main books")) return row;
  row.import = import("main", file, records);
  if (row.import < 0) return row;
  row.searches = search(u"main", records);
  // The rows it stored, into a server laid out alike (as kelvra-admin lays one out).
  const std::string rows = (dir / "records.csv").string(), terms = (dir / "terms.csv").string();
  const std::string stored = word(kelvra + "/main/kelvra.sqlite"), bulk = word(kelvra + "/bulk/kelvra.sqlite");
  if (timed("sqlite3 -csv " + stored + " 'SELECT db, number, text, token FROM records' > " + word(rows)) < 0 ||
      timed("sqlite3 -csv " + stored + " 'SELECT db, number, tag, code, key, word FROM terms' > " + word(terms)) < 0 ||
      !admin("create-server bulk") || !admin("create-db bulk books"))
    return row;
  std::filesystem::remove(kelvra + "/main/kelvra.sqlite");
  row.bulk = timed("sqlite3 " + bulk + " '.mode csv' '.import " + rows + " records' '.import " + terms + " terms'");
  std::string count;
  qtest::run("sqlite3 " + bulk + " 'SELECT count(*) FROM records'", &count);
  if (std::atoi(count.c_str()) != records) row.bulk = -1;
  std::filesystem::remove(rows);
  std::filesystem::remove(terms);
  return row;
}

// A PostgreSQL server of the run's own, stopped when the object goes.
struct Postgres {
  explicit Postgres(const qtest::TempDir& dir) : state((dir / "postgres").string()) {
    started = qtest::run("bash " + word(kPostgres) + " start " + word(state) + " " + std::to_string(getpid()) +
                         " >/dev/null 2>&1") == 0;
    if (started) {
      conninfo = qtest::readFile(state);
      while (!conninfo.empty() && (conninfo.back() == '\n' || conninfo.back() == ' ')) conninfo.pop_back();
    }
  }
  ~Postgres() { qtest::run("bash " + word(kPostgres) + " stop " + word(state) + " >/dev/null 2>&1"); }
  std::string psql(const std::string& database) const { return "psql -X -q -v ON_ERROR_STOP=1 " + word(conninfo + " dbname=" + database); }

  std::string state, conninfo;
  bool started = false;
};

Row onPostgres(const std::string& file, int records, const qtest::TempDir& dir) {
  Row row{records, "PostgreSQL", "COPY", -1, -1, {}};
  qtest::TempHome home;
  Postgres server(dir);
  if (!server.started) {
    std::printf("no PostgreSQL server of the run's own\n");
    return row;
  }
  if (timed(server.psql("postgres") + " -c 'CREATE DATABASE kb_import' -c 'CREATE DATABASE kb_bulk'") < 0 ||
      !admin("create-shared-server team " + word(server.conninfo + " dbname=kb_import")) || !admin("create-db team books"))
    return row;
  row.import = import("team", file, records);
  if (row.import < 0) return row;
  row.searches = search(u"team", records);
  const std::string rows = (dir / "records.csv").string(), terms = (dir / "terms.csv").string();
  if (timed(server.psql("kb_import") + " -c \"\\copy (SELECT db, number, text, token FROM records) TO " + word(rows) +
            " CSV\" -c \"\\copy (SELECT db, number, tag, code, key, word FROM terms) TO " + word(terms) + " CSV\"") < 0 ||
      !admin("create-shared-server bulk " + word(server.conninfo + " dbname=kb_bulk")) || !admin("create-db bulk books"))
    return row;
  timed(server.psql("postgres") + " -c 'DROP DATABASE kb_import WITH (FORCE)'");
  row.bulk = timed(server.psql("kb_bulk") + " -c \"\\copy records(db, number, text, token) FROM " + word(rows) +
                   " CSV\" -c \"\\copy terms(db, number, tag, code, key, word) FROM " + word(terms) + " CSV\"");
  std::string count;
  qtest::run(server.psql("kb_bulk") + " -At -c 'SELECT count(*) FROM records'", &count);
  if (std::atoi(count.c_str()) != records) row.bulk = -1;
  std::filesystem::remove(rows);
  std::filesystem::remove(terms);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("PGGSSENCMODE", "disable", 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000};
  std::vector<Row> rows;
  for (int records : sizes) {
    qtest::TempDir dir;
    const std::string file = (dir / "records.iso").string();
    {
      std::ofstream out(file, std::ios::binary);
      for (int n = 1; n <= records; ++n) out << bench::gbkRecord(n);
    }
    for (auto run : {onSqlite, onPostgres}) {
      rows.push_back(run(file, records, dir));
      print(rows.back());
    }
  }
  std::printf("\nratio: the import's rate over the bulk load's of the same rows\n");
  for (const Row& r : rows) print(r);
  return 0;
}
