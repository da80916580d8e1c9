// bench-libs: gleanex_core zoom_test_servers qorvel_ui_testing
// bench-servers: zoom kelvra sheetrix
// Gleanex's pace against the network: a batch run of 3,000 items over two yaz-ztest servers on
// the loopback (the window offscreen, as the tests run it), beside zoomsh doing the same
// searches and fetches, in turn in the same run. Each item's key is "0" (no hit on either
// server: two searches), "1" (one hit on the first) or "2" (two hits there, the first taken):
// 5,000 searches and 2,000 fetches, and 3,000 records written. Then how long 停止 takes to end
// a run of the same items. Plain program: prints wall-clock and CPU seconds per round (the
// CPU of Gleanex's process with its threads, of zoomsh's processes) and the ratios.
#include "main_dlg.h"

#include <marc_fixture.h>
#include <server_process.h>

#include <platform/paths.h>
#include <platform/profile.h>
#include <qorvel_testing/testing.h>
#include <ui/modal.h>
#include <ui_testing/modal_script.h>

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 3000;
constexpr int kRounds = 5;

const char* keyOf(int item) {
  static const char* keys[] = {"0", "1", "2"};
  return keys[item % 3];
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/// User and system seconds used so far by this process (`who` RUSAGE_SELF) or by its
/// waited-for children (RUSAGE_CHILDREN).
double cpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

/// A round's wall-clock and CPU seconds.
struct Took {
  double wall = -1, cpu = -1;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Bench {
  qtest::TempDir dir;
  ztest::ServerProcess first{"yaz-ztest", {}, dir / "first.log"};
  ztest::ServerProcess second{"yaz-ztest", {}, dir / "second.log"};

  bool ready() const { return first.running() && second.running(); }

  void setUp() {
    platform::makeFolders(platform::windowsDirectory());
    for (const auto& [name, server] : {std::pair{u"first", &first}, std::pair{u"second", &second}}) {
      platform::writeProfileString(u"Loomstore.ini", u"Servers", name, u"z39.50");
      platform::writeProfileString(u"Loomstore.ini", name, u"IP", u"127.0.0.1");
      platform::writeProfileString(u"Loomstore.ini", name, u"port", platform::fromUtf8(std::to_string(server->port())));
    }
    std::string source;
    for (int i = 0; i < kItems; ++i)
      source += ztest::isoRecord({{"001", "i" + std::to_string(i)}, {"020", ztest::df('a', keyOf(i))}});
    qtest::writeFile(dir / "source.mrc", source);

    // zoomsh's share of the same work: every search on the first server with a fetch of
    // the first record of each that has hits, then the searches that found nothing there
    // on the second.
    std::string one = "set preferredRecordSyntax usmarc\nopen " + first.hostText() + "/Default\n";
    std::string two = "set preferredRecordSyntax usmarc\nopen " + second.hostText() + "/Default\n";
    for (int i = 0; i < kItems; ++i) {
      const std::string find = std::string("find @attr 1=7 \"") + keyOf(i) + "\"\n";
      one += find;
      if (std::string(keyOf(i)) != "0") one += "show 0 1\n";
      else two += find;
    }
    qtest::writeFile(dir / "first.zoomsh", one + "quit\n");
    qtest::writeFile(dir / "second.zoomsh", two + "quit\n");
  }

  void settings() {
    theApp().SetProgramFolder(platform::fromUtf8(dir.path().string()));
    CAppSettings& s = theApp().settings;
    s = CAppSettings();
    s.servers = {u"z39.50://first/Default?p=public/?r=no?n=0", u"z39.50://second/Default?p=public/?r=no?n=0"};
    s.multiStrategy = kStrategyFirst;
    s.waitSeconds = 0;
    s.oneHit.output = platform::fromUtf8((dir / "hits.mrc").string());
    s.noHit.output = platform::fromUtf8((dir / "misses.mrc").string());
    fs::remove(dir / "hits.mrc");
    fs::remove(dir / "misses.mrc");
  }

  /// One whole run; its seconds (wall -1 when it did not end as done with every item).
  Took gleanex() {
    settings();
    uitest::ModalScript script;
    CGleanexDlg dlg;
    dlg.initialize();
    ui::setControlText(&dlg, 1000, QString::fromStdString((dir / "source.mrc").string()));
    const Clock::time_point start = Clock::now();
    const double cpu = cpuSeconds(RUSAGE_SELF);
    dlg.OnOK();
    const Took took{secondsSince(start), cpuSeconds(RUSAGE_SELF) - cpu};
    const bool done = ui::controlText(&dlg, 1017).toStdU16String() == platform::format(u"完成，共处理%ld条记录", kItems) &&
                      dlg.oneHitCount + dlg.multiHitCount == 2 * kItems / 3 && script.messages().empty();
    if (!done) std::printf("the run did not end as expected: %s\n", ui::controlText(&dlg, 1017).toUtf8().constData());
    return done ? took : Took{};
  }

  /// zoomsh's share, checked by its count of searches answered and records shown.
  Took zoomsh() {
    const std::string command = "zoomsh <'" + (dir / "first.zoomsh").string() + "' && zoomsh <'" +
                                (dir / "second.zoomsh").string() + "'";
    std::string out;
    const Clock::time_point start = Clock::now();
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    if (qtest::run(command, &out) != 0) return {};
    const Took took{secondsSince(start), cpuSeconds(RUSAGE_CHILDREN) - cpu};
    size_t searches = 0, records = 0;
    for (size_t at = out.find(" hits\n"); at != std::string::npos; at = out.find(" hits\n", at + 1)) ++searches;
    for (size_t at = out.find(" syntax=USmarc"); at != std::string::npos; at = out.find(" syntax=USmarc", at + 1)) ++records;
    if (searches != size_t(kItems + kItems / 3) || records != size_t(2 * kItems / 3)) {
      std::printf("zoomsh answered %zu searches and showed %zu records\n", searches, records);
      return {};
    }
    return took;
  }

  /// 停止 pressed `after` seconds into a run: seconds from the press to the run's end.
  double stop(double after) {
    settings();
    uitest::ModalScript script;
    CGleanexDlg dlg;
    dlg.initialize();
    ui::setControlText(&dlg, 1000, QString::fromStdString((dir / "source.mrc").string()));
    Clock::time_point pressed{};
    QTimer::singleShot(int(after * 1000), &dlg, [&] {
      pressed = Clock::now();
      ui::findControl(&dlg, ui::IDCANCEL)->setFocus();
      uitest::click(&dlg, ui::IDCANCEL);
    });
    dlg.OnOK();
    if (pressed == Clock::time_point{}) return -1;
    return secondsSince(pressed);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  qtest::TempHome home;
  if (qtest::run(std::string(QORVEL_REGSVR) + " " + QORVEL_SERVERS) != 0) {
    std::printf("registration failed\n");
    return 1;
  }
  Bench bench;
  if (!bench.ready()) {
    std::printf("yaz-ztest did not start\n");
    return 1;
  }
  bench.setUp();
  std::printf("%d items over two yaz-ztest servers on the loopback (seconds):\n", kItems);
  std::printf("%-8s %10s %10s %8s %10s %10s %8s\n", "round", "Gleanex", "zoomsh", "ratio", "CPU ours", "CPU zoomsh",
              "ratio");
  std::vector<double> wall[3], cpu[3];
  for (int round = 1; round <= kRounds; ++round) {
    const Took a = bench.gleanex();
    const Took b = bench.zoomsh();
    if (a.wall <= 0 || b.wall <= 0) {
      std::printf("%-8d %s failed\n", round, a.wall <= 0 ? "Gleanex" : "zoomsh");
      return 1;
    }
    const double w[3] = {a.wall, b.wall, a.wall / b.wall}, c[3] = {a.cpu, b.cpu, a.cpu / b.cpu};
    for (int i = 0; i < 3; ++i) {
      wall[i].push_back(w[i]);
      cpu[i].push_back(c[i]);
    }
    std::printf("%-8d %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f\n", round, w[0], w[1], w[2], c[0], c[1], c[2]);
  }
  std::printf("%-8s %10.3f %10.3f %8.2f %10.3f %10.3f %8.2f\n", "median", median(wall[0]), median(wall[1]),
              median(wall[2]), median(cpu[0]), median(cpu[1]), median(cpu[2]));

  std::vector<double> stops;
  for (double after : {0.1, 0.2, 0.3}) stops.push_back(bench.stop(after));
  std::printf("停止 during a run, seconds to the run's end:");
  for (double s : stops) std::printf(" %.3f", s);
  std::printf("\n");
  return 0;
}
