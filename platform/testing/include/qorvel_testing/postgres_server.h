// A PostgreSQL server of a test's own on a free loopback port (trust for user kelvra),
// started and stopped by the record-server tests' script outside/kelvra/tests/postgres.sh.
#pragma once

#include <qorvel_testing/testing.h>

#include <unistd.h>

#include <string>

namespace qtest {

class PostgresServer {
 public:
  /// \brief Starts it; started() says whether that worked.
  PostgresServer() {
    script_ = (sourceDir() / "outside/kelvra/tests/postgres.sh").string();
    state_ = (dir_ / "state").string();
    started_ = run("bash " + script_ + " start " + state_ + " " + std::to_string(getpid()) + " >/dev/null 2>&1") == 0;
    if (!started_) return;
    std::string info = readFile(state_);
    port_ = info.substr(info.find("port=") + 5);
    port_ = port_.substr(0, port_.find_first_not_of("0123456789"));
    dataDir_ = readFile(state_ + ".dir");
    dataDir_ = dataDir_.substr(0, dataDir_.find('\n')) + "/data";
  }
  ~PostgresServer() { run("bash " + script_ + " stop " + state_ + " >/dev/null 2>&1"); }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool started() const { return started_; }
  const std::string& port() const { return port_; }
  /// \brief Its data folder (pg_hba.conf ...).
  const std::string& dataDir() const { return dataDir_; }
  /// \brief Runs SQL as user kelvra with psql; its rows, unaligned, or "failed: " and why.
  std::string psql(const std::string& sql, const std::string& database = "postgres") const {
    const std::string file = (dir_ / "statement.sql").string();
    writeFile(file, sql);
    std::string out;
    if (run("psql -X -q -tA -v ON_ERROR_STOP=1 'host=127.0.0.1 port=" + port_ + " user=kelvra dbname=" + database +
                "' -f " + file + " 2>&1",
            &out) != 0)
      return "failed: " + out;
    return out;
  }

 private:
  TempDir dir_;
  std::string script_, state_, port_, dataDir_;
  bool started_ = false;
};

}  // namespace qtest
