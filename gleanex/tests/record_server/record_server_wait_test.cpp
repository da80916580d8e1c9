// The record server keeping a run waiting: a shared server whose tables another program holds
// locked, a local one whose file another writer holds. The window stays alive meanwhile: 停止
// gives the waiting call up at once, and a server that does not answer within its TimeLimit
// is told once and searched no more in the run.
#include "batch_fixture.h"
#include "live_call.h"

#include <backends.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace batchtest;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

/// Answers every message box with OK and notes its text; `atFirst` runs at the first box.
class Boxes : public ui::ModalHook {
 public:
  explicit Boxes(std::function<void()> atFirst) : atFirst_(std::move(atFirst)), previous_(ui::setModalHook(this)) {}
  ~Boxes() override { ui::setModalHook(previous_); }
  int messageBox(const ui::MessageBoxInfo& box) override {
    texts.push_back(box.text.toStdString());
    if (texts.size() == 1) atFirst_();
    return ui::IDOK;
  }
  int dialog(QDialog&) override { return ui::IDCANCEL; }
  std::vector<std::string> texts;

 private:
  std::function<void()> atFirst_;
  ui::ModalHook* previous_;
};

/// The catalogue of KelvraRun on a shared server "kv": a PostgreSQL database of the test's
/// own on the run's server. Another program can lock its tables.
class SharedKelvraRun : public KelvraRun {
 protected:
  std::shared_ptr<kelvra::Store> makeServer(int32_t* error) override {
    std::string detail;
    std::shared_ptr<kelvra::Store> made = kelvra::Store::createShared(u"kv", scratch.conninfo(), error, &detail);
    EXPECT_TRUE(made) << detail;
    return made;
  }
  void SetUp() override {
    KelvraRun::SetUp();
    // An item without hits, whose output cannot be written: its box is where another
    // program takes the lock, after the record server has been connected and searched.
    writeSource({{"a", "7020012345"}, {"x", "9999999999"}, {"b", "7505312340"}, {"y", "8888888888"}});
    theApp().settings.noHit.output = wide(dir.path() / "missing" / "none.mrc");
  }
  void TearDown() override {
    // The calls given up end once the lock goes.
    unlock();
    WaitForAbandonedCalls();
  }
  /// Another program holds the catalogue's tables: every search waits for it.
  void lockTables() {
    holder = PQconnectdb(scratch.conninfo().c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
    ktest::pgValue(holder, "BEGIN");
    ktest::pgValue(holder, "LOCK TABLE terms, records IN ACCESS EXCLUSIVE MODE");
  }
  void unlock() {
    if (holder) PQfinish(holder);
    holder = nullptr;
  }
  void timeLimit(int seconds) {
    platform::writeProfileString(wide(home.path() / "kelvra" / "servers.ini"), u"kv", u"TimeLimit",
                                 platform::fromUtf8(std::to_string(seconds)));
  }

  ktest::ScratchDatabase scratch;
  PGconn* holder = nullptr;
};

// 停止 while a search waits for a lock (the server's TimeLimit, 30 seconds, still far off):
// the run ends at once as interrupted, the item searched not counted.
TEST_F(SharedKelvraRun, StopGivesUpASearchThatWaits) {
  CGleanexDlg dlg;
  Clock::time_point locked{}, pressed{};
  Boxes boxes([&] {
    lockTables();
    locked = Clock::now();
    QTimer::singleShot(300, &dlg, [&] {
      pressed = Clock::now();
      uitest::click(&dlg, ui::IDCANCEL);
    });
  });
  EXPECT_EQ(run(dlg).toStdU16String(), u"用户中断，已处理2条记录");
  ASSERT_NE(locked, Clock::time_point{});
  ASSERT_NE(pressed, Clock::time_point{}) << "the run ended before 停止 was pressed";
  const double afterLock = secondsSince(locked);
  EXPECT_LT(afterLock, 3.0) << "the run waited for the search";
  std::printf("the run ended %.0f ms after 停止\n", secondsSince(pressed) * 1000);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"无命中记录的数据输出文件创建失败!"});
  EXPECT_EQ(std::make_tuple(dlg.oneHitCount, dlg.multiHitCount, dlg.noHitCount), std::make_tuple(1, 0, 1));
  EXPECT_EQ(ui::controlText(&dlg, ui::IDCANCEL), QStringLiteral(u"退出"));
}

// A server whose search finds no answer within its TimeLimit (1 second here) is told once,
// with the server's reason, and searched no more in the run; the end counts the items it
// could not search.
TEST_F(SharedKelvraRun, AServerOverItsTimeLimitIsToldOnceAndSearchedNoMore) {
  timeLimit(1);
  CGleanexDlg dlg;
  Boxes boxes([&] { lockTables(); });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(run(dlg).toStdU16String(), u"完成，共处理4条记录");
  EXPECT_LT(secondsSince(start), 10.0) << "the server was waited for once";
  EXPECT_EQ(std::make_tuple(dlg.oneHitCount, dlg.multiHitCount, dlg.noHitCount), std::make_tuple(1, 0, 3));
  const std::string noOutput = "无命中记录的数据输出文件创建失败!";
  ASSERT_EQ(boxes.texts.size(), 5u);
  EXPECT_EQ(boxes.texts[0], noOutput);
  EXPECT_TRUE(boxes.texts[1].starts_with("服务器: kv的数据库[books]没有响应或无法使用，本次处理中不再在该数据库上检索，"
                                         "处理结束时将报告未在该数据库上检索的记录数!\n"))
      << boxes.texts[1];
  EXPECT_NE(boxes.texts[1].find("(code 66"), std::string::npos) << "the server's reason: " << boxes.texts[1];
  EXPECT_EQ(boxes.texts[2], noOutput);
  EXPECT_EQ(boxes.texts[3], noOutput);
  EXPECT_EQ(boxes.texts[4], "2条记录未能在服务器: kv的数据库[books]上检索!");
}

// 停止 while a record waits to be stored into a local server whose file another writer holds
// (its wait, 10 seconds, still far off): the store is given up and not counted as refused,
// and it lands once the writer lets go.
TEST_F(KelvraRun, StopGivesUpAStoreThatWaits) {
  // The first hit's output cannot be written: its box is where another writer takes the file.
  theApp().settings.oneHit.output = wide(dir.path() / "missing" / "one.mrc");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open_v2((home.path() / "kelvra" / "kv" / "kelvra.sqlite").c_str(), &writer, SQLITE_OPEN_READWRITE,
                            nullptr),
            SQLITE_OK);
  CGleanexDlg dlg;
  Clock::time_point locked{}, pressed{};
  Boxes boxes([&] {
    EXPECT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
    locked = Clock::now();
    QTimer::singleShot(300, &dlg, [&] {
      pressed = Clock::now();
      uitest::click(&dlg, ui::IDCANCEL);
    });
  });
  EXPECT_EQ(run(dlg).toStdU16String(), u"用户中断，已处理3条记录");
  ASSERT_NE(pressed, Clock::time_point{}) << "the run ended before 停止 was pressed";
  EXPECT_LT(secondsSince(locked), 3.0) << "the run waited for the store";
  std::printf("the run ended %.0f ms after 停止\n", secondsSince(pressed) * 1000);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"命中一条数据的输出文件创建失败!", "命中一条数据的输出文件创建失败!"}))
      << "a store given up is not told as refused";
  EXPECT_TRUE(records(u"missed").empty());
  sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  WaitForAbandonedCalls();
  EXPECT_EQ(records(u"missed").size(), 1u) << "the store given up went on alone";
}

}  // namespace
