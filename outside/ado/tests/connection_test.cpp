// The connection's waits against a PostgreSQL server of the test's own: a statement that
// runs too long, and one whose server has stopped answering altogether.
#include "Connection.h"

#include <platform/comerror.h>
#include <platform/profile.h>
#include <platform/text.h>
#include <qorvel_testing/postgres_server.h>
#include <qorvel_testing/testing.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class AdoConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pg.started()) << "no PostgreSQL server of the test's own";
    ASSERT_TRUE(platform::writeProfileString(
        u"ado.ini", u"Data Sources", u"pg",
        platform::fromUtf8("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + pg.port() +
                           ";Database=%DATABASE%;UID=%UID%;PWD=%PWD%;")
            .c_str()));
    connection = new ado::CAdoConnection;
  }
  void TearDown() override {
    if (stopped > 0) ::kill(stopped, SIGCONT);
    if (connection) connection->Release();
  }

  void open() {
    connection->Open(u"Provider=SQLOLEDB.1;User ID=kelvra;Password=;Initial Catalog=postgres;Data Source=pg;", u"", u"", 0);
  }
  // Runs a statement; the seconds it took, and whether it failed.
  std::pair<double, bool> execute(const std::u16string& sql) {
    const auto start = Clock::now();
    bool failed = false;
    try {
      connection->Execute(sql, 0x80);
    } catch (const platform::ComError&) {
      failed = true;
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), failed};
  }
  // The server process that serves the connection named `application`.
  int backendOf(const std::string& application) {
    return std::atoi(pg.psql("SELECT pid FROM pg_stat_activity WHERE application_name = '" + application + "';\n").c_str());
  }

  qtest::TempHome home;
  qtest::PostgresServer pg;
  ado::CAdoConnection* connection = nullptr;
  int stopped = 0;
};

TEST_F(AdoConnection, AStatementThatRunsTooLongEndsAtTheCommandTimeout) {
  connection->CommandTimeout(1);
  open();
  auto [seconds, failed] = execute(u"SELECT pg_sleep(60)");
  EXPECT_TRUE(failed);
  EXPECT_LT(seconds, 15);
  // The connection is still there for the next statement.
  EXPECT_EQ(connection->State(), 1);
  EXPECT_FALSE(execute(u"CREATE TABLE after_timeout(a int)").second);
}

TEST_F(AdoConnection, AServerThatStopsAnsweringGivesUpTheConnection) {
  connection->CommandTimeout(1);
  open();
  ASSERT_FALSE(execute(u"SET application_name = 'ado_silent'").second);
  stopped = backendOf("ado_silent");
  ASSERT_GT(stopped, 0);
  ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
  auto [seconds, failed] = execute(u"SELECT 1");
  EXPECT_TRUE(failed);
  EXPECT_LT(seconds, 20);
  EXPECT_EQ(connection->State(), 0) << "the connection goes with the statement";
  ::kill(stopped, SIGCONT);  // the abandoned statement ends now
  stopped = 0;
}

}  // namespace
