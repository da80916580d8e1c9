// ZoomSvr against clients that pipeline, hang up, send malformed packets or come while
// another is served: one association at a time, each request with its own answer, and no
// client that ends the server for the others.
#include "raw_client.h"
#include "server_support.h"

#include <QCoreApplication>
#include <QTimer>

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <sstream>

using namespace zsvr;

namespace {

// An init whose implementationVersion is an InternationalString in constructed form with
// length 0: YAZ's decoder dereferences a null pointer on it.
const std::string kConstructedEmptyStringInit = [] {
  const unsigned char body[] = {0x83, 0x02, 0x00, 0xE0,              // protocolVersion 1-3
                                0x84, 0x02, 0x00, 0xE0,              // options
                                0x85, 0x03, 0x01, 0x00, 0x00,        // preferredMessageSize
                                0x86, 0x03, 0x01, 0x00, 0x00,        // exceptionalRecordSize
                                0x9F, 0x6E, 0x01, 'a',               // implementationId
                                0x9F, 0x6F, 0x01, 'b',               // implementationName
                                0xBF, 0x70, 0x00};                   // implementationVersion
  std::string pdu = {char(0xB4), char(sizeof body)};
  return pdu + std::string(reinterpret_cast<const char*>(body), sizeof body);
}();

// The server's listening process: this process's child of that name.
pid_t listenerPid() {
  const std::string me = std::to_string(getpid());
  DIR* d = opendir("/proc");
  pid_t found = -1;
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (line.substr(open + 1, close - open - 1) == "zoomsvr-host" && ppid == me) found = pid_t(std::stol(e->d_name));
  }
  if (d) closedir(d);
  return found;
}

// Pumps the window's messages until `done` or `seconds` have passed.
template <class F>
bool pumpUntil(F done, int seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A second client that sends its init and a search in one write while another client is
// served, and one whose init YAZ's decoder fails on: each ends its own association only.
TEST_F(ZoomSvrTest, ARefusedOrMalformedClientEndsOnlyItsOwnAssociation) {
  ASSERT_EQ(server_.Startup(window_.handle(), 0, 0), 0);
  size_t hits[2] = {0, 0};
  bool firstAccepted = false;
  std::optional<Answer> init, search;
  bool pipelinedClosed = false, malformedClosed = false;
  pumpWhile([&] {
    Client first(listen_.host());
    firstAccepted = first.accepted();
    {
      RawClient pipelined(listen_.port());
      pipelined.send(initRequest() + searchRequest("@attr 1=7 9787"));
      init = pipelined.next();
      search = pipelined.next();
      pipelined.next();
      pipelinedClosed = pipelined.closed();
    }
    {
      RawClient malformed(listen_.port());
      malformed.send(kConstructedEmptyStringInit);
      malformed.next();
      malformedClosed = malformed.closed();
    }
    for (size_t& h : hits) {
      ZOOM_resultset rs = ZOOM_connection_search_pqf(first.c, "still");
      h = ZOOM_resultset_size(rs);
      ZOOM_resultset_destroy(rs);
    }
  });
  ASSERT_TRUE(firstAccepted);
  ASSERT_TRUE(init);
  EXPECT_EQ(init->which, Z_APDU_initResponse);
  EXPECT_FALSE(init->accepted);
  ASSERT_TRUE(search) << "the refused client's search went unanswered";
  EXPECT_EQ(search->which, Z_APDU_searchResponse);
  EXPECT_EQ(search->diagnostic, 2);
  EXPECT_TRUE(pipelinedClosed) << "the refused association stays open";
  EXPECT_TRUE(malformedClosed);
  EXPECT_EQ(hits[0], 2u) << "the served client lost its server";
  EXPECT_EQ(hits[1], 2u);
  for (const auto& [w, l] : window_.log) EXPECT_TRUE(w == 0 && l == 0);
  EXPECT_EQ(window_.queries, (std::vector<std::u16string>{u"still", u"still"})) << "only the served client asks";

  // With nobody served, neither a malformed init nor the crash of the served client's own
  // association keeps the next client out.
  std::optional<Answer> after[2];
  pumpWhile([&] {
    {
      RawClient malformed(listen_.port());
      malformed.send(kConstructedEmptyStringInit);
      malformed.next();
    }
    {
      RawClient served(listen_.port());
      served.send(initRequest());
      after[0] = served.next();
      served.send(kConstructedEmptyStringInit);  // its process ends on it
      served.next();
      RawClient next(listen_.port());
      next.send(initRequest());
      after[1] = next.next();
    }
  });
  for (const std::optional<Answer>& a : after) {
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->accepted);
  }
}

// A listener that ends (here killed) is started again: the server goes on serving, and
// Startup still says it runs.
TEST_F(ZoomSvrTest, AListenerThatEndsIsStartedAgain) {
  ASSERT_EQ(server_.Startup(window_.handle(), 0, 0), 0);
  pid_t listener = listenerPid();
  ASSERT_GT(listener, 0);
  ASSERT_EQ(kill(listener, SIGKILL), 0);
  pid_t again = -1;
  ASSERT_TRUE(pumpUntil(
      [&] {
        again = listenerPid();
        return again > 0 && again != listener && ztest::listeningPort(again) == listen_.port();
      },
      20));
  EXPECT_EQ(server_.Startup(window_.handle(), 0, 0), -1);
  std::string out;
  runPumping("zoomsh 'open " + open() + "' 'find x' quit", &out);
  EXPECT_NE(out.find(": 2 hits"), std::string::npos) << out;
  server_.Cleanup();
  EXPECT_EQ(server_.Startup(window_.handle(), 0, 0), 0);
}

// A second client while the first waits for the window is refused at once, not when the
// first one's wait ends.
TEST_F(ZoomSvrTest, ASecondClientIsRefusedWhileTheFirstWaitsForTheWindow) {
  ASSERT_EQ(server_.Startup(window_.handle(), 0, 0), 0);
  std::atomic<bool> asked{false}, firstAnswered{false};
  window_.onRequest = [&](ui::WPARAM, ui::LPARAM) { return asked = true; };  // never answers
  std::optional<Answer> refusal;
  bool refusedBeforeTheWaitEnded = false;
  double seconds = 0;
  pumpWhile([&] {
    std::thread first([&] {
      RawClient c(listen_.port());
      c.send(initRequest());
      c.next();
      c.send(searchRequest("waits"));
      c.next();
      firstAnswered = true;
    });
    while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    RawClient second(listen_.port());
    second.send(initRequest());
    refusal = second.next();
    refusedBeforeTheWaitEnded = !firstAnswered;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    first.join();
  });
  ASSERT_TRUE(refusal);
  EXPECT_FALSE(refusal->accepted);
  EXPECT_TRUE(refusedBeforeTheWaitEnded) << "refused only after " << seconds << " s";
  EXPECT_LT(seconds, 5.0);
}

// Clients that hang up without Close and come back at once are each served: 300 sessions,
// each an init and a search.
TEST_F(ZoomSvrTest, BackToBackSessionsWithoutCloseAreAllServed) {
  ASSERT_EQ(server_.Startup(window_.handle(), 0, 0), 0);
  int refused = 0, unanswered = 0;
  pumpWhile([&] {
    for (int i = 0; i < 300; ++i) {
      RawClient c(listen_.port());
      c.send(initRequest());
      std::optional<Answer> init = c.next();
      if (!init || !init->accepted) {
        ++refused;
        continue;
      }
      c.send(searchRequest("again"));
      std::optional<Answer> search = c.next();
      if (!search || search->hits != 2) ++unanswered;
    }
  });
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(unanswered, 0);
}

// A window that answers later, outside the handling of the request's message: the answer
// owed to a request that was given up (its wait timed out, or its client hung up) is
// dropped, and the next request gets its own.
TEST_F(ZoomSvrTest, AnAnswerOwedToAGivenUpRequestIsDropped) {
  window_.records = {u"<marc><header>00000nam  2200000   450 </header><field name=\"001\">first</field></marc>",
                     u"<marc><header>00000nam  2200000   450 </header><field name=\"001\">second</field></marc>"};
  ASSERT_EQ(server_.Startup(window_.handle(), 0, 0), 0);
  // Record 1 is answered 11 seconds on, past its wait; record 2 two seconds later still,
  // while its own request waits.
  window_.onRequest = [&](ui::WPARAM w, ui::LPARAM l) {
    if (w != 1) return false;
    const std::u16string text = window_.records[size_t(l) - 1];
    QTimer::singleShot(l == 1 ? 11000 : 2000, [this, text] { server_.SetRecord(text); });
    return true;
  };
  std::string first, second;
  int firstError = -1;
  pumpWhile([&] {
    Client c(listen_.host());
    ZOOM_connection_option_set(c.c, "count", "0");
    ZOOM_resultset rs = ZOOM_connection_search_pqf(c.c, "x");
    ZOOM_record r1 = ZOOM_resultset_record(rs, 0);
    const char *msg, *info, *set;
    firstError = r1 ? ZOOM_record_error(r1, &msg, &info, &set) : ZOOM_connection_error(c.c, nullptr, nullptr);
    ZOOM_record r2 = ZOOM_resultset_record(rs, 1);
    int len = 0;
    const char* raw = r2 ? ZOOM_record_get(r2, "raw", &len) : nullptr;
    if (raw) second.assign(raw, size_t(len));
    ZOOM_resultset_destroy(rs);
  });
  EXPECT_EQ(firstError, 0x5001);
  EXPECT_NE(second.find("second"), std::string::npos) << second;
  EXPECT_EQ(second.find("first"), std::string::npos) << "record 1's late answer went out as record 2";

  // A client hangs up while its search waits; the window answers it with 5 a moment later,
  // while the next client's search waits for its own answer, 7.
  std::atomic<int> searches{0};
  window_.onRequest = [&](ui::WPARAM w, ui::LPARAM) {
    if (w != 0) return false;
    const int n = ++searches;
    QTimer::singleShot(n == 1 ? 1500 : 3000, [this, n] { server_.SetRsCount(n == 1 ? 5 : 7); });
    return true;
  };
  long hits = -1;
  pumpWhile([&] {
    {
      RawClient gone(listen_.port());
      gone.send(initRequest());
      gone.next();
      gone.send(searchRequest("gone"));
      while (searches == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RawClient next(listen_.port());
    next.send(initRequest());
    next.next();
    next.send(searchRequest("next"));
    if (std::optional<Answer> a = next.next()) hits = a->hits;
  });
  EXPECT_EQ(hits, 7) << "the hung-up client's answer went to the next one";
}

}  // namespace
