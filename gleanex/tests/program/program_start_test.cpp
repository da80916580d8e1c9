// Gleanex started as a cataloguer starts it: the built program itself, copied into a program
// folder of its own (its settings file lies beside it), with a home of its own, its window
// worked through its controls by a probe that the program's own Qt loads
// (tests/window_probe.cpp). A source named relatively on the command line is the shell's, the
// first start registers the suite's servers, and a server whose section names no port is
// reached on port 210, the Z39.50 port, in a network namespace of the test's own.
#include "program_probe.h"
#include "settings.h"

#include <com/create.h>
#include <com/guid.h>
#include <platform/paths.h>
#include <platform/profile.h>
#include <qorvel_testing/testing.h>

#include <gtest/gtest.h>

#include <marc_fixture.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::u16;
using probetest::Exec;

constexpr int kZ3950Port = 210;
// What the child says when it could not have a network of its own (and why, in errno).
constexpr int kNoPrivateNetwork = 77;

/// The path of a program found on PATH.
std::string onPath(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
  for (size_t from = 0; from <= path.size();) {
    size_t colon = path.find(':', from);
    const fs::path candidate = fs::path(path.substr(from, colon - from)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return name;
}

/// Brings the loopback up in the calling process's network namespace; 0 or an errno.
int loopbackUp() {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return errno;
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, "lo", 3);
  int error = ioctl(s, SIOCGIFFLAGS, &ifr) == 0 ? 0 : errno;
  ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP);
  if (error == 0 && ioctl(s, SIOCSIFFLAGS, &ifr) != 0) error = errno;
  close(s);
  return error;
}

/// Whether something listens on 127.0.0.1:`port`.
bool listening(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool up = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return up;
}

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder);
    fs::create_directories(work / "data");
    fs::copy_file(GLEANEX_PROGRAM, folder / "Gleanex");
    platform::makeFolders(platform::windowsDirectory());
  }

  /// Writes Gleanex.ini beside the program.
  void settings(const CAppSettings& s) { ASSERT_TRUE(s.Save(platform::fromUtf8((folder / "Gleanex.ini").string()))); }

  struct Ended {
    int status = -1;      // the program's exit status (-1: it did not exit by itself)
    std::string printed;  // what the probe printed
    std::string skipped;  // why the test could not be made (no network of its own)
  };

  /// Starts the program in `work` with `args` and the probe's `steps`; with `privateNet`, in
  /// a network namespace of its own where yaz-ztest listens on 127.0.0.1:210 (its log in
  /// `ztestLog`). Waits for its end, two minutes at most.
  Ended start(const std::vector<std::string>& args, const std::string& steps, bool privateNet = false) {
    const std::vector<std::string> env = probetest::probeEnvironment(steps, probeOut.string());
    std::vector<std::string> argv{(folder / "Gleanex").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Exec program(argv, env);
    Exec ztest({onPath("yaz-ztest"), "-l", ztestLog.string(), "tcp:127.0.0.1:" + std::to_string(kZ3950Port)}, env);
    const std::string cwd = work.string();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      if (!privateNet) program.run();
      int error = unshare(CLONE_NEWNET) == 0 ? loopbackUp() : errno;
      if (error != 0) {
        [[maybe_unused]] ssize_t n = write(report[1], &error, sizeof error);
        _exit(kNoPrivateNetwork);
      }
      const pid_t server = fork();
      if (server == 0) ztest.run();
      for (int i = 0; i < 1000 && !listening(kZ3950Port); ++i) usleep(10000);
      const pid_t gleanex = fork();
      if (gleanex == 0) program.run();
      int status = 0;
      waitpid(gleanex, &status, 0);
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
    close(report[1]);
    Ended ended;
    int status = 0;
    bool done = false;
    for (int i = 0; i < 2400 && !done; ++i) {
      done = waitpid(child, &status, WNOHANG) == child;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!done) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the program did not end within two minutes";
    }
    int error = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateNetwork && read(report[0], &error, sizeof error) == sizeof error)
      ended.skipped = std::string("no network namespace of its own (unshare(CLONE_NEWNET), loopback up): ") + std::strerror(error);
    close(report[0]);
    ended.status = done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.printed = qtest::readFile(probeOut);
    return ended;
  }

  static bool registered(const char16_t* progId) {
    com::CLSID clsid{};
    return com::CLSIDFromProgID(progId, &clsid) == com::S_OK;
  }

  qtest::TempHome home;
  qtest::TempDir dir;
  const fs::path folder = dir / "program";
  const fs::path work = dir / "work";
  const fs::path probeOut = dir / "probe.txt";
  const fs::path ztestLog = dir / "ztest.log";
};

// The first start on a machine where nothing is registered yet: the program registers the
// suite's servers, takes the source named relatively on its command line from the folder it
// was started in (not from its own folder), and harvests it.
TEST_F(ProgramStart, ARelativeSourceOnTheCommandLineAndTheFirstStartsRegistrations) {
  const char16_t* servers[] = {u"zoom.ZoomConn", u"Kelvra.Server", u"Sheetrix.XlsFile"};
  for (const char16_t* progId : servers) ASSERT_FALSE(registered(progId)) << platform::toUtf8(progId);
  qtest::writeFile(work / "data" / "books.mrc", ztest::isoRecord({{"001", "a"}, {"020", ztest::df('a', "1")}}) +
                                                    ztest::isoRecord({{"001", "b"}, {"020", ztest::df('a', "2")}}));
  // A file of the same name in the program's folder must not be taken instead.
  fs::create_directories(folder / "data");
  qtest::writeFile(folder / "data" / "books.mrc", ztest::isoRecord({{"001", "wrong"}}));
  CAppSettings s;
  s.noHit.output = platform::fromUtf8((dir / "misses.mrc").string());
  settings(s);

  const Ended ended = start({"data/books.mrc"}, "show run close");
  EXPECT_EQ(ended.status, 0) << ended.printed;
  EXPECT_NE(ended.printed.find("source: " + (work / "data" / "books.mrc").string() + "\n"), std::string::npos)
      << ended.printed;
  EXPECT_NE(ended.printed.find("status: 完成，共处理2条记录\ncounts: 0 0 2\n"), std::string::npos) << ended.printed;
  EXPECT_EQ(ended.printed.find("message: "), std::string::npos) << ended.printed;
  const std::string misses = qtest::readFile(dir / "misses.mrc");
  EXPECT_NE(misses.find("001"), std::string::npos);
  EXPECT_EQ(misses.find("wrong"), std::string::npos);
  for (const char16_t* progId : servers) EXPECT_TRUE(registered(progId)) << platform::toUtf8(progId);
  EXPECT_TRUE(fs::exists(folder / "Gleanex.ini")) << "the settings are saved beside the program";
}

// A server section without "port": the connection goes to port 210. yaz-ztest listens there
// in a network namespace that only the program and the server share, so no other test and
// no real service on the machine's port 210 is touched.
TEST_F(ProgramStart, AServerSectionWithoutPortIsReachedOnPort210) {
  platform::writeProfileString(u"Loomstore.ini", u"Servers", u"ztest", u"z39.50");
  platform::writeProfileString(u"Loomstore.ini", u"ztest", u"IP", u"127.0.0.1");
  qtest::writeFile(work / "books.mrc", ztest::isoRecord({{"001", "a"}, {"020", ztest::df('a', "1")}}) +
                                           ztest::isoRecord({{"001", "b"}, {"020", ztest::df('a', "3")}}) +
                                           ztest::isoRecord({{"001", "c"}, {"020", ztest::df('a', "0")}}));
  CAppSettings s;
  s.servers = {u"z39.50://ztest/Default?p=public/?r=no?n=0"};
  s.multiStrategy = 1020;
  s.oneHit.output = platform::fromUtf8((dir / "hits.mrc").string());
  settings(s);

  const Ended ended = start({(work / "books.mrc").string()}, "show run close", true);
  if (!ended.skipped.empty()) GTEST_SKIP() << ended.skipped;
  EXPECT_EQ(ended.status, 0) << ended.printed;
  EXPECT_NE(ended.printed.find("server: z39.50://ztest/Default\n"), std::string::npos) << ended.printed;
  EXPECT_NE(ended.printed.find("status: 完成，共处理3条记录\ncounts: 1 1 1\n"), std::string::npos) << ended.printed;
  EXPECT_EQ(ended.printed.find("message: "), std::string::npos) << ended.printed;
  const std::string log = qtest::readFile(ztestLog);
  EXPECT_NE(log.find("@attr 1=7 3"), std::string::npos) << log;
}

}  // namespace
