// The SOCKS 5 dialogue against a scripted proxy: the exact bytes sent, and every way a
// proxy can answer badly.
#include "socks5_exchange.h"

#ifdef ZOOM_SOCKS_WITH_ENGINE
#include "client_support.h"
#include "z3950/connection.h"
#include "z3950/result_set.h"
#endif

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::string;

// One step of the proxy's part: wait for `expect` bytes from the client (recorded), then
// send `reply`. `expect` 0 sends without reading; a negative `expect` ends the script by
// keeping silent until the client gives up.
struct Step {
  // Number of bytes this step waits for; if the client closes or errs first, the read stops short
  // and the reply is still sent.
  int expect;
  // An empty reply sends nothing, so a step can only record what the client sends.
  Bytes reply;
};

// A loopback listener that accepts one client and plays its script on its own thread, started by
// the constructor. received() and the destructor join that thread, so the client must first let
// the script end: by sending every expected byte, by closing, or by a write shutdown when a step
// is silent.
class ScriptedProxy {
 public:
  /// `relayPort` not 0: once the script is over, the proxy relays the connection to that port
  /// of the loopback, as a proxy does once it has connected the target.
  explicit ScriptedProxy(std::vector<Step> script, int relayPort = 0)
      : script_(std::move(script)), relayPort_(relayPort) {
    // The zeroed address has port 0, so the kernel picks a free loopback port; getsockname then
    // reads it back into address_ for the client to connect to.
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t len = sizeof address_;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &len);
    // The thread starts only once address_ is filled; serve then blocks in accept until the test's
    // client connects.
    thread_ = std::thread([this] { serve(); });
  }
  // Joining before closing the listener lets serve finish its script with the socket it accepted.
  ~ScriptedProxy() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  const sockaddr_in& address() const { return address_; }
  // Everything the client sent, once the script is over.
  Bytes received() {
    // Only the serve thread writes received_, so reading it after the join needs no lock.
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  // Runs the steps in order on the single accepted connection, then relays if a relay port was
  // given, and closes the client's socket in every case.
  void serve() {
    int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    for (const Step& s : script_) {
      if (s.expect < 0) {
        // Silent until the client closes its end.
        char b;
        while (recv(c, &b, 1, 0) > 0) received_.push_back(b);
        break;
      }
      int got = 0;
      while (got < s.expect) {
        char b[512];
        // Asks for no more than the bytes still due, so a step never swallows the start of the
        // next request; with expect 24 the call reads at most 24 of its 512 bytes.
        ssize_t n = recv(c, b, std::min<int>(sizeof b, s.expect - got), 0);
        if (n <= 0) break;
        received_.append(b, size_t(n));
        got += int(n);
      }
      // MSG_NOSIGNAL turns a send to a client that has already closed into an EPIPE error instead
      // of a SIGPIPE that would end the test process.
      if (!s.reply.empty()) send(c, s.reply.data(), s.reply.size(), MSG_NOSIGNAL);
    }
    if (relayPort_) relay(c);
    close(c);
  }

  // Carries bytes both ways between the client and the target until either side closes.
  void relay(int c) {
    int t = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(relayPort_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(t, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      for (;;) {
        pollfd p[2] = {{c, POLLIN, 0}, {t, POLLIN, 0}};
        // Ten seconds with no traffic on either side, or a poll error, end the relay.
        if (poll(p, 2, 10000) <= 0) break;
        char b[4096];
        ssize_t n = 0;
        // revents also reports hang-ups and errors; recv then returns 0 or -1 and the loop ends.
        if (p[0].revents) {
          // A partial send counts as a failure and ends the relay as well.
          if ((n = recv(c, b, sizeof b, 0)) <= 0 || send(t, b, size_t(n), MSG_NOSIGNAL) != n) break;
        }
        if (p[1].revents) {
          if ((n = recv(t, b, sizeof b, 0)) <= 0 || send(c, b, size_t(n), MSG_NOSIGNAL) != n) break;
        }
      }
    }
    // The target socket is closed whether or not the connect succeeded.
    close(t);
  }

  std::vector<Step> script_;
  int relayPort_ = 0;
  int listener_ = -1;
  sockaddr_in address_{};
  std::thread thread_;
  Bytes received_;
};

// Each int is cut to one char, so values 0 to 255 become raw bytes; {5, 2, 0, 2} gives four bytes.
Bytes bytes(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(char(v));
  return b;
}

// The port is kept in network order; 210 appears on the wire as 0, 210.
socks::Target byName(const std::string& name, uint16_t port) {
  socks::Target t;
  t.byName = true;
  t.name = name;
  t.portNet = htons(port);
  return t;
}

// inet_pton writes the address in network order; port 2100 appears as 0x08, 0x34.
socks::Target byAddress(const char* dotted, uint16_t port) {
  socks::Target t;
  inet_pton(AF_INET, dotted, &t.address);
  t.portNet = htons(port);
  return t;
}

// The proxy host is always the loopback; empty user and password stand for no account, which the
// failure cases show is refused when the proxy asks for one.
socks::ProxySettings account(const std::string& user, const std::string& password) {
  socks::ProxySettings p;
  p.host = "127.0.0.1";
  p.user = user;
  p.password = password;
  return p;
}

// SOCKS 5, two methods: 0 (no authentication) and 2 (user and password); the cases expect it
// whether or not an account is set.
const Bytes kGreeting = bytes({5, 2, 0, 2});
const Bytes kChooseNone = bytes({5, 0});
const Bytes kChooseAccount = bytes({5, 2});
const Bytes kGranted = bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});

// A client socket as YAZ makes it: non-blocking.
struct Client {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Non-blocking from the start, as the code under test receives it; the tests check that it stays
  // so afterwards.
  Client() { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
  ~Client() { close(fd); }
  // F_GETFD fails once the descriptor is closed, which shows that a failed dialogue left the
  // caller's socket open.
  bool stillOpen() const { return fcntl(fd, F_GETFD) != -1; }
  bool stillNonBlocking() const { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }
};

struct Outcome {
  int result;
  int error;
  Bytes sent;
};

Outcome runAgainst(ScriptedProxy& proxy, const socks::Target& target, const socks::ProxySettings& settings,
                   Client& client, int timeoutMs = 5000) {
  Outcome o{};
  o.result = socks::connectToProxy(client.fd, proxy.address(), timeoutMs);
  if (o.result == 0) o.result = socks::negotiate(client.fd, target, settings, timeoutMs);
  // errno is read right after the failing call, before shutdown or the join can change it.
  o.error = o.result == 0 ? 0 : errno;
  // Without this write shutdown, a silent step would never see the end of input and
  // proxy.received() would block forever.
  shutdown(client.fd, SHUT_WR);  // lets a silent proxy's script end
  o.sent = proxy.received();
  return o;
}

// The expect counts are the request sizes: by name 5 header bytes, the name and 2 port bytes (7 +
// 17); by address 4 + 4 + 2 = 10; the account message 1 + 1 + 3 + 1 + 6 = 12.
TEST(SocksDialogue, SendsTheExactBytesOfEachKindOfRequest) {
  struct Case {
    const char* what;
    socks::Target target;
    socks::ProxySettings settings;
    std::vector<Step> script;
    Bytes expected;
  } cases[] = {
      {"by name, no account",
       byName("z3950.example.org", 210),
       account("", ""),
       {{4, kChooseNone}, {7 + 17, kGranted}},
       kGreeting + bytes({5, 1, 0, 3, 17}) + "z3950.example.org" + bytes({0, 210})},
      {"by address, no account",
       byAddress("192.0.2.7", 2100),
       account("", ""),
       {{4, kChooseNone}, {10, kGranted}},
       kGreeting + bytes({5, 1, 0, 1, 192, 0, 2, 7, 0x08, 0x34})},
      {"by name with user and password",
       byName("lib", 210),
       account("ann", "secret"),
       {{4, kChooseAccount}, {3 + 3 + 6, bytes({1, 0})}, {7 + 3, kGranted}},
       kGreeting + bytes({1, 3}) + "ann" + bytes({6}) + "secret" + bytes({5, 1, 0, 3, 3}) + "lib" + bytes({0, 210})},
      {"a proxy that wants no account gets none",
       byAddress("10.1.2.3", 210),
       account("ann", "secret"),
       {{4, kChooseNone}, {10, kGranted}},
       kGreeting + bytes({5, 1, 0, 1, 10, 1, 2, 3, 0, 210})},
  };
  for (auto& c : cases) {
    ScriptedProxy proxy(c.script);
    Client client;
    Outcome o = runAgainst(proxy, c.target, c.settings, client);
    EXPECT_EQ(o.result, 0) << c.what << ": errno " << o.error;
    EXPECT_EQ(o.sent, c.expected) << c.what;
    EXPECT_TRUE(client.stillNonBlocking()) << c.what;
  }
}

// Maps each bad answer to its errno: no usable method gives ECONNREFUSED, a refused password or
// CONNECT gives EHOSTDOWN, a wrong version or address type gives EPROTO, an early close gives
// ECONNRESET and silence gives ETIMEDOUT.
TEST(SocksDialogue, FailuresLeaveTheSocketOpenAndSayWhy) {
  struct Case {
    const char* what;
    socks::ProxySettings settings;
    std::vector<Step> script;
    int error;
    Bytes sent;  // all the client sent before it gave up
  } cases[] = {
      {"no acceptable method", account("ann", "pw"), {{4, bytes({5, 0xFF})}}, ECONNREFUSED, kGreeting},
      {"an account asked for while none is set", account("", ""), {{4, kChooseAccount}}, ECONNREFUSED, kGreeting},
      {"wrong password", account("ann", "pw"), {{4, kChooseAccount}, {8, bytes({1, 1})}}, EHOSTDOWN,
       kGreeting + bytes({1, 3}) + "ann" + bytes({2}) + "pw"},
      {"CONNECT refused", account("", ""), {{4, kChooseNone}, {10, bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
       EHOSTDOWN, kGreeting + bytes({5, 1, 0, 1, 192, 0, 2, 1, 0, 210})},
      {"unknown address type in the reply", account("", ""), {{4, kChooseNone}, {10, bytes({5, 0, 0, 9, 1, 2})}},
       EPROTO, kGreeting + bytes({5, 1, 0, 1, 192, 0, 2, 1, 0, 210})},
      {"a method choice of SOCKS 4", account("", ""), {{4, bytes({4, 0})}}, EPROTO, kGreeting},
      {"a method choice of no version", account("ann", "pw"), {{4, bytes({0, 2})}}, EPROTO, kGreeting},
      {"a CONNECT reply of SOCKS 4", account("", ""), {{4, kChooseNone}, {10, bytes({4, 0, 0, 1, 127, 0, 0, 1, 0, 80})}},
       EPROTO, kGreeting + bytes({5, 1, 0, 1, 192, 0, 2, 1, 0, 210})},
      {"proxy closes after the greeting", account("", ""), {{4, bytes({5})}}, ECONNRESET, kGreeting},
      {"silent proxy", account("", ""), {{-1, ""}}, ETIMEDOUT, kGreeting},
      {"proxy falls silent inside the reply", account("", ""), {{4, kChooseNone}, {10, bytes({5, 0, 0, 1, 127})}, {-1, ""}},
       ETIMEDOUT, kGreeting + bytes({5, 1, 0, 1, 192, 0, 2, 1, 0, 210})},
  };
  for (auto& c : cases) {
    ScriptedProxy proxy(c.script);
    Client client;
    // A 300 ms timeout keeps the silent cases short.
    Outcome o = runAgainst(proxy, byAddress("192.0.2.1", 210), c.settings, client, 300);
    EXPECT_EQ(o.result, -1) << c.what;
    EXPECT_EQ(o.error, c.error) << c.what << ": " << strerror(o.error);
    EXPECT_EQ(o.sent, c.sent) << c.what;
    EXPECT_TRUE(client.stillOpen()) << c.what;
  }
}

// The reply and the server's first bytes come in one send, so they may arrive in one read;
// negotiate must take exactly 207 bytes for the name (5 + 200 + 2), 22 for IPv6 and 10 for IPv4,
// and leave kAfter unread.
TEST(SocksDialogue, ReadsLongRepliesWholeAndLeavesTheStreamAfterThem) {
  const Bytes kAfter = "first bytes of the server";
  Bytes longName(200, 'n');
  struct Case {
    const char* what;
    Bytes reply;
  } cases[] = {
      {"bound address as a name", bytes({5, 0, 0, 3, 200}) + longName + bytes({0, 210})},
      {"bound address as IPv6", bytes({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 210})},
      {"bound address as IPv4", kGranted},
  };
  for (auto& c : cases) {
    ScriptedProxy proxy({{4, kChooseNone}, {10, c.reply + kAfter}});
    Client client;
    Outcome o = runAgainst(proxy, byAddress("192.0.2.1", 210), account("", ""), client);
    ASSERT_EQ(o.result, 0) << c.what << ": " << strerror(o.error);
    Bytes rest(kAfter.size(), '\0');
    // The socket is non-blocking, so this waits for data first; a later recv that finds nothing
    // returns -1 and ends the loop.
    pollfd p{client.fd, POLLIN, 0};
    poll(&p, 1, 5000);
    size_t got = 0;
    while (got < rest.size()) {
      ssize_t n = recv(client.fd, rest.data() + got, rest.size() - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    EXPECT_EQ(rest, kAfter) << c.what;
  }
}

// 256 cannot fit the one-byte length field, which holds at most 255; the dialogue must refuse
// before it writes anything, even the greeting.
TEST(SocksDialogue, RefusesFieldsOverTwoHundredFiftyFiveBytes) {
  Bytes tooLong(256, 'x');
  struct Case {
    const char* what;
    socks::Target target;
    socks::ProxySettings settings;
  } cases[] = {
      {"name", byName(tooLong, 210), account("", "")},
      {"user", byAddress("192.0.2.1", 210), account(tooLong, "pw")},
      {"password", byAddress("192.0.2.1", 210), account("ann", tooLong)},
  };
  for (auto& c : cases) {
    ScriptedProxy proxy({{-1, ""}});
    Client client;
    Outcome o = runAgainst(proxy, c.target, c.settings, client);
    EXPECT_EQ(o.result, -1) << c.what;
    EXPECT_EQ(o.error, ENAMETOOLONG) << c.what;
    EXPECT_EQ(o.sent, "") << c.what;
  }
}

#ifdef ZOOM_SOCKS_WITH_ENGINE
// A connection object's Connect through a proxy of the test's own, which relays to yaz-ztest
// once its script is over: only a SOCKS 5 proxy that grants the CONNECT connects.
TEST(SocksThroughConnect, OnlyAProperSocks5AnswerConnects) {
  qtest::TempDir dir;
  ztest::ServerProcess server("yaz-ztest", {}, dir / "ztest.log");
  ASSERT_TRUE(server.running());
  const uint16_t port = uint16_t(server.port());
  const Bytes request = bytes({5, 1, 0, 1, 127, 0, 0, 1, port >> 8, port & 0xFF});
  struct Case {
    const char* what;
    std::vector<Step> script;
    bool connects;
    Bytes sent;  // all the client sent to the proxy as SOCKS
  } cases[] = {
      {"a proxy that grants", {{4, kChooseNone}, {10, kGranted}}, true, kGreeting + request},
      {"a method choice of SOCKS 4", {{4, bytes({4, 0})}, {10, kGranted}}, false, kGreeting},
      {"a CONNECT reply of SOCKS 4", {{4, kChooseNone}, {10, bytes({4, 0, 0, 1, 127, 0, 0, 1, 0, 80})}}, false,
       kGreeting + request},
      {"an account asked for while none is set", {{4, kChooseAccount}, {10, kGranted}}, false, kGreeting},
  };
  for (auto& c : cases) {
    // Once the script is over, the proxy relays the Z39.50 traffic to yaz-ztest.
    ScriptedProxy proxy(c.script, server.port());
    ztest::ClientHome home;
    home.server("127.0.0.1", {{"proxy", "yes"}});
    home.server("Proxy", {{"hostname", "127.0.0.1"}, {"port", std::to_string(ntohs(proxy.address().sin_port))}});
    {
      // The inner scope destroys the connection before received(), so a waiting step or the relay
      // sees the close and the serve thread can end.
      auto conn = z3950::Connection::create(home.zoomXml());
      int32_t result = conn->Connect(platform::fromUtf8("127.0.0.1:" + std::to_string(port)), u"");
      if (c.connects) {
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(conn->SearchPqf(u"@attr 1=4 12")->GetSize(), 12) << c.what;
      } else {
        EXPECT_EQ(result, ZOOM_ERROR_CONNECT) << c.what;
      }
    }
    Bytes sent = proxy.received();
    // On failure the recording must equal the expected bytes exactly, so nothing was sent after
    // the bad answer that the next step's read would have recorded.
    EXPECT_EQ(sent.substr(0, std::min(sent.size(), c.sent.size())), c.sent) << c.what;
    if (!c.connects) {
      EXPECT_EQ(sent, c.sent) << c.what << ": nothing more after the bad answer";
    }
  }
}
#endif

// Binds port 0 for a free port and closes it again, so the connect is refused; the call must
// report ECONNREFUSED and must not close the socket.
TEST(SocksDialogue, AProxyThatRefusesTheConnectionFailsTheConnect) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);  // nothing listens there now
  Client client;
  EXPECT_EQ(socks::connectToProxy(client.fd, a, 5000), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_TRUE(client.stillOpen());
}

}  // namespace
