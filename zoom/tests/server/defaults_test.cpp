// What the server listens on when nobody says otherwise, and how long it keeps a silent
// client: TCP port 210 of every interface, 60 minutes.
#include "raw_client.h"
#include "server_support.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

using namespace zsvr;

namespace {

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Brings up the loopback interface of the calling thread's network namespace.
bool loopbackUp() {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq r{};
  std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &r) == 0);
  if (s >= 0) close(s);
  return up;
}

bool ipv6Loopback() {
  int s = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (s >= 0) close(s);
  return ok;
}

// Port 210 is the same for every run of these tests on the machine, so the server runs in a
// network namespace of its own: the test's thread moves into a new one (which needs root;
// the test is skipped without it), and the server process spawned from it starts there,
// with nothing but its own loopback interface. Each address is a client of its own: an
// address bound to 127.0.0.1 alone would refuse 127.0.0.2.
TEST(ZoomSvrDefaults, ListensOnPort210OfEveryInterface) {
  unsetenv("QORVEL_ZOOMSVR_LISTEN");
  std::string skip;
  int32_t started = -1;
  std::vector<std::pair<std::string, bool>> inits;
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      skip = std::string("no network namespace of its own here (unshare(CLONE_NEWNET): ") + std::strerror(errno) + ")";
      return;
    }
    if (!loopbackUp()) {
      skip = std::string("the loopback of a new network namespace cannot be brought up: ") + std::strerror(errno);
      return;
    }
    ZoomSvrDriver server;
    create(server);
    started = server.Startup(0, 0, 0);
    if (started != 0) return;
    std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.2"};
    if (ipv6Loopback()) addresses.push_back("::1");
    for (const std::string& address : addresses) {
      RawClient c(210, address);
      c.send(initRequest());
      std::optional<Answer> a = c.next();
      inits.emplace_back(address, a && a->accepted);
    }
    server.Cleanup();
  }).join();
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_EQ(started, 0);
  ASSERT_GE(inits.size(), 2u);
  for (const auto& [address, accepted] : inits) EXPECT_TRUE(accepted) << address << " port 210";
}

// A client that says nothing after its init is closed once it has been idle for 60
// minutes. The server's clock runs 300 times as fast (libfaketime, preloaded into the server
// processes alone), so that the hour passes in 12 seconds; the bounds are wide, as the
// rate makes each real second 5 minutes.
TEST_F(ZoomSvrTest, ASilentClientIsClosedAfterSixtyMinutes) {
  constexpr double kRate = 300;
  {
    ScopedEnv preload("LD_PRELOAD", ZOOMSVR_FAKETIME);
    ScopedEnv rate("FAKETIME", "+0 x300");
    // A sanitizer's run-time refuses to come after a preloaded library unless told.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ScopedEnv order("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    ASSERT_EQ(server_.Startup(0, 0, 0), 0);
  }
  RawClient c(listen_.port());
  c.send(initRequest());
  std::optional<Answer> init = c.next();
  ASSERT_TRUE(init && init->accepted);
  const auto start = std::chrono::steady_clock::now();
  std::optional<Answer> close = c.next(60000);
  if (close) EXPECT_EQ(close->which, Z_APDU_close);
  else EXPECT_TRUE(c.closed()) << "still open after 60 seconds";
  const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * kRate / 60;
  EXPECT_GT(minutes, 50) << "closed too soon";
  EXPECT_LT(minutes, 120) << "closed too late";
}

}  // namespace
