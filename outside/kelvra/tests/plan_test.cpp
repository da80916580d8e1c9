// A search reads the index entries of its hits and nothing else, whatever the database's
// history: without statistics (as every database has until something gathers them), with
// statistics gathered when it held half its records, and with fresh ones. The plan the
// database makes for the search statement is asked for (EXPLAIN) on a database of a few
// thousand records: each condition finds its rows by the index of the whole term and by the
// index of its first word, and no table or other index is read whole.
#include "kelvra_fixture.h"

#include <functional>
#include <regex>

namespace {

using ktest::Backend;
using ktest::recordText;

constexpr int kRecords = 3000;

// The lines of the plan the database makes for `sql` with `params` (texts as UTF-8).
std::vector<std::string> planOf(Backend backend, const std::string& where, const std::string& sql,
                                const std::vector<std::string>& params, int64_t db) {
  std::vector<std::string> lines;
  std::vector<std::string> texts{std::to_string(db)};
  texts.insert(texts.end(), params.begin(), params.end());
  if (backend == Backend::PostgreSQL) {
    PGconn* conn = PQconnectdb(where.c_str());
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    std::vector<const char*> values;
    for (const std::string& t : texts) values.push_back(t.c_str());
    PGresult* res = PQexecParams(conn, ("EXPLAIN " + sql).c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    for (int r = 0; r < PQntuples(res); ++r) lines.emplace_back(PQgetvalue(res, r, 0));
    PQclear(res);
    PQfinish(conn);
    return lines;
  }
  sqlite3* handle = nullptr;
  EXPECT_EQ(sqlite3_open_v2(where.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::string text = "EXPLAIN QUERY PLAN " + sql;
  for (char& c : text)
    if (c == '$') c = '?';
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(handle, text.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
  for (size_t i = 0; i < texts.size(); ++i)
    sqlite3_bind_text(st, int(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
  sqlite3_finalize(st);
  sqlite3_close(handle);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class KelvraPlan : public ktest::KelvraTest {
 protected:
  // Records `from` to `to` into "books": ISBN 9787020000000 + i, title "题名 i".
  void fill(int from, int to) {
    std::vector<kelvra::NewRecord> batch;
    for (int i = from; i <= to; ++i) {
      std::u16string text = recordText(platform::ascii(std::to_string(9787020000000 + i)), u"题名 " + platform::ascii(std::to_string(i)));
      batch.push_back({text, *kelvra::indexRecord(text), kelvra::Store::newToken()});
    }
    ASSERT_EQ(store->addRecords(books_, batch), 0);
  }

  // Every condition's rows are found through its two term indexes, and nothing else is read.
  void expectIndexedPlans() {
    const bool pg = GetParam() == Backend::PostgreSQL;
    struct Search {
      const char* what;
      std::vector<std::string> params;  // tag, code, key per condition
    } searches[] = {
        {"an ISBN in 010 $a", {"010", "a", "9787020000007"}},
        {"a title word", {"200", "a", "题名"}},
        {"an ISBN in 010 $a, 010 $z or 020 $a", {"010", "a", "9787020001234", "010", "z", "9787020001234", "020", "a", "9787020001234"}},
        {"a missing access point", {"999", "x", "nothing"}},
    };
    const std::regex arm = pg ? std::regex("(Index|Bitmap Index) Scan (using|on) terms_(key|word)_start")
                              : std::regex("SEARCH terms USING INDEX terms_(key|word) \\(db=\\? AND tag=\\? AND code=\\? AND (key|word)=\\?\\)");
    for (const Search& s : searches) {
      SCOPED_TRACE(s.what);
      size_t conditions = s.params.size() / 3;
      std::vector<std::string> lines =
          planOf(GetParam(), storeLocation(), kelvra::searchStatement(pg ? kelvra::Dialect::PostgreSQL : kelvra::Dialect::SQLite, conditions),
                 s.params, books_);
      size_t arms = 0;
      for (const std::string& line : lines) {
        if (std::regex_search(line, arm)) ++arms;
        EXPECT_EQ(line.find("Seq Scan"), std::string::npos) << joined(lines);
        EXPECT_EQ(line.find("SCAN terms"), std::string::npos) << joined(lines);
        EXPECT_EQ(line.find("terms_record"), std::string::npos) << joined(lines);
      }
      EXPECT_EQ(arms, 2 * conditions) << joined(lines);
    }
  }

  void SetUp() override {
    KelvraTest::SetUp();
    std::optional<kelvra::DatabaseInfo> books = store->findDatabase(u"books", nullptr);
    ASSERT_TRUE(books);
    books_ = books->id;
    // Nothing gathers statistics behind the test's back.
    if (GetParam() == Backend::PostgreSQL)
      sql("ALTER TABLE terms SET (autovacuum_enabled = off); ALTER TABLE records SET (autovacuum_enabled = off)");
  }

  int64_t books_ = 0;
};

TEST_P(KelvraPlan, SearchesReadTheTermIndexesWhateverTheStatistics) {
  struct History {
    const char* what;
    std::function<void()> make;
  } histories[] = {
      {"never gathered", [&] { fill(1, kRecords); }},
      {"gathered when it held half its records", [&] {
         sql("ANALYZE");
         fill(kRecords + 1, 2 * kRecords);
       }},
      {"gathered now", [&] { sql("ANALYZE"); }},
  };
  for (const History& h : histories) {
    SCOPED_TRACE(h.what);
    h.make();
    ASSERT_FALSE(HasFatalFailure());
    if (GetParam() == Backend::SQLite) EXPECT_EQ(sql("SELECT count(*) > 0 FROM sqlite_master WHERE name = 'sqlite_stat1'"), &h == histories ? "0" : "1");
    expectIndexedPlans();
  }
}

KELVRA_ON_BOTH_BACKENDS(KelvraPlan);

}  // namespace
