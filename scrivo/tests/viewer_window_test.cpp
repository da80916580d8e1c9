// The viewer used through its window: its buttons pressed with the mouse, keys typed into
// the editor inside it, and the real program started with a file on its command line.
#include "viewer_support.h"

#include "record_xml.h"

#include <QPushButton>
#include <QtTest/QTest>

#include <cerrno>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace scrivo_test;

namespace {

void press(CViewerDlg& dlg, int id) {
  QWidget* button = dlg.item(id);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled()) << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

using Messages = std::vector<std::pair<QString, ui::Icon>>;

}  // namespace

// 打开 (装入MARC文件), 下一条 (>>), 上一条 (<<), 记录数 and 保存到XML文件, each pressed.
TEST_F(ViewerTest, TheButtonsPressedThroughTheWindow) {
  const auto path = writeFile("three.mrc", isoRecord(u"1", u"甲书", 0) + isoRecord(u"2", u"乙书", 0) +
                                               isoRecord(u"3", u"丙书", 0));
  start();
  EXPECT_EQ(dlg->RecordNumber(), 0);
  script.act(pickFile(path));
  press(*dlg, CViewerDlg::IDC_LOADFILE);
  EXPECT_TRUE(takeMessages().empty());
  EXPECT_EQ(caption(), QStringLiteral("Scrivo - ") + QString::fromStdString(path.string()) + " (Ansi)");
  EXPECT_EQ(dlg->RecordNumber(), 1);
  EXPECT_TRUE(shows(u"甲书"));

  press(*dlg, CViewerDlg::IDC_NEXT);
  press(*dlg, CViewerDlg::IDC_NEXT);
  EXPECT_EQ(dlg->RecordNumber(), 3);
  EXPECT_TRUE(shows(u"丙书"));
  press(*dlg, CViewerDlg::IDC_NEXT);
  EXPECT_EQ(takeMessages(), (Messages{{QStringLiteral("这已经是最后一条记录"), ui::Icon::Information}}));
  EXPECT_EQ(dlg->RecordNumber(), 3);

  press(*dlg, CViewerDlg::IDC_PREV);
  EXPECT_EQ(dlg->RecordNumber(), 2);
  EXPECT_TRUE(shows(u"乙书"));
  press(*dlg, CViewerDlg::IDC_RECORDCOUNT);
  EXPECT_EQ(takeMessages(), (Messages{{QStringLiteral("MARC文件中共有: 3条记录"), ui::Icon::None}}));
  EXPECT_TRUE(shows(u"乙书"));

  const auto out = dir / "shown.xml";
  script.act(pickFile(out));
  press(*dlg, CViewerDlg::IDC_SAVEXML);
  EXPECT_EQ(takeMessages(), (Messages{{QStringLiteral("本记录成功输出到文件中"), ui::Icon::Information}}));
  EXPECT_EQ(qtest::readFile(out), scrivo::RecordXmlBytes(shown()));
  press(*dlg, CViewerDlg::IDC_PREV);
  EXPECT_TRUE(shows(u"甲书"));
  press(*dlg, CViewerDlg::IDC_PREV);
  EXPECT_EQ(takeMessages(), (Messages{{QStringLiteral("这已经是第一条记录"), ui::Icon::Information}}));
}

// Return and Escape typed into the editor are the editor's: the dialog's default button
// (记录数) does not run, and the viewer does not close.
TEST_F(ViewerTest, ReturnAndEscapeInTheEditorStayInTheEditor) {
  const auto path = writeFile("one.mrc", isoRecordOf(cnmarcBook()));
  start(platform::fromUtf8(path.string()));
  QWidget* editor = PenwickWidget(dlg->editor.m_pEditor);
  ASSERT_NE(editor, nullptr);
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  ASSERT_TRUE(editor->hasFocus());
  const u16 before = shown();
  ASSERT_EQ(dlg->editor.SetCursorPos(9, 0, 2), 1);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(dlg->windowHandle(), key, {}, 1);
    processEvents();
  }
  EXPECT_TRUE(takeMessages().empty());  // no count of the records
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(shown(), before);
  // The keys typed next still reach the record.
  QTest::keyClick(dlg->windowHandle(), Qt::Key_X, {}, 1);
  EXPECT_NE(shown(), before);
}

namespace {

// An X server of our own for the real program: Xvfb on a display it picks itself, which
// serves only the clients that show its cookie (tests running at the same time start X
// servers of their own, and no client may reach another's).
class XServer {
 public:
  explicit XServer(const std::filesystem::path& folder) : folder_(folder) {
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) start();
  }
  ~XServer() { stop(); }
  const std::string& display() const { return display_; }
  /// \brief Whether a client with the cookie is served on the display now.
  bool Serving() { return running() && qtest::run(environment() + " xwininfo -root >/dev/null 2>&1") == 0; }
  /// \brief Stops the server and starts another, on a display it picks.
  void Restart() {
    stop();
    display_.clear();
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) start();
  }
  // The environment a client of this server runs with.
  std::string environment() const { return "DISPLAY=" + display_ + " XAUTHORITY='" + clientAuth().string() + "'"; }
  std::filesystem::path clientAuth() const { return folder_ / "client.auth"; }

 private:
  // One authority entry: any address, the display's number, the cookie.
  static std::string entry(const std::string& number, const std::string& cookie) {
    auto field = [](const std::string& s) { return std::string{char(s.size() >> 8), char(s.size() & 0xFF)} + s; };
    return std::string("\xFF\xFF", 2) + field("") + field(number) + field("MIT-MAGIC-COOKIE-1") + field(cookie);
  }
  void start() {
    std::random_device random;
    std::string cookie;
    for (int i = 0; i < 16; ++i) cookie += char(random() & 0xFF);
    qtest::writeFile(folder_ / "server.auth", entry("0", cookie));
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const std::string auth = (folder_ / "server.auth").string();
      // -noreset: the server does not start over (and refuse connections meanwhile) each
      // time its last client goes.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", auth.c_str(), "-noreset", "-screen", "0",
             "1280x1024x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The number and a line feed; a signal (a child of an earlier test ending) may break
    // the read off before it.
    std::string number;
    for (;;) {
      char c;
      const ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) {
      qtest::writeFile(clientAuth(), entry(number, cookie));
      display_ = ":" + number;
      // Taken once the server serves a client with its cookie there.
      if (waitFor([&] { return qtest::run(environment() + " xwininfo -root >/dev/null 2>&1") == 0 || !running(); },
                  60000) &&
          running())
        return;
    }
    display_.clear();
    stop();
  }
  // Whether the process still runs; one that has ended is reaped and never signalled again.
  bool running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::string display_;
};

// The names of the top-level windows on the server.
std::string windowNames(const XServer& x) {
  std::string out;
  qtest::run(x.environment() + " xwininfo -root -tree 2>/dev/null", &out);
  return out;
}

// The real program, started with a command line, on a display; killed at the end.
class RunningViewer {
 public:
  RunningViewer(const XServer& x, const std::string& home, const std::vector<std::string>& args) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", x.display().c_str(), 1);
      setenv("XAUTHORITY", x.clientAuth().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      setenv("QORVEL_HOME", home.c_str(), 1);
      // Under AddressSanitizer: the X keyboard library hands strndup an atom name that is no
      // C string (with its length), which strict string checks take for an overflow.
      if (const char* asan = getenv("ASAN_OPTIONS"))
        setenv("ASAN_OPTIONS", (std::string(asan) + ":strict_string_checks=0").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(SCRIVO_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(SCRIVO_PROGRAM, argv.data());
      _exit(127);
    }
  }
  ~RunningViewer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Whether the process still runs; one that has ended is reaped and never signalled again.
  bool running() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace

// The built program, started as a user starts it with a file: the window's caption names
// the file and its form once the first record is shown; a file that cannot be opened is
// said so, and the default worksheet shown.
TEST(RealProgram, StartsWithTheFileOnItsCommandLine) {
  qtest::TempDir dir;
  XServer x(dir.path());
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const auto path = dir / "my records" / "书目 1.mrc";
  std::filesystem::create_directories(path.parent_path());
  qtest::writeFile(path, isoRecord(u"1", u"甲书", 65001) + isoRecord(u"2", u"乙书", 65001));
  // A message box: a window of the program's own class, named by the program.
  const std::string messageBox = "\"Scrivo\": (\"Scrivo\" \"Scrivo\")";
  const std::string opened = "\"Scrivo - " + path.string() + " (UTF8)\"";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> windows;  // what xwininfo shows of the windows that come up
  } cases[] = {
      // A path with a blank given as two words, and one quoted as the shell would leave it.
      {"two words", {(dir / "my").string(), "records/书目 1.mrc"}, {opened}},
      {"quoted", {"\"" + path.string() + "\""}, {opened}},
      {"missing", {(dir / "missing.mrc").string()}, {"\"Scrivor -- QorvelMARC文件查看器\"", messageBox}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int attempt = 1;; ++attempt) {
      RunningViewer viewer(x, (dir / "home").string(), c.args);
      std::string names;
      // A bound for the windows' arrival, generous for a loaded machine and a sanitizer build.
      const bool up = waitFor(
          [&] {
            names = windowNames(x);
            for (const std::string& w : c.windows)
              if (names.find(w) == std::string::npos) return !viewer.running();
            return true;
          },
          90000);
      // Another X server that ends as this one starts on its number may take this one's
      // socket with it: the program then finds no display. It is started again elsewhere.
      if (!viewer.running() && !x.Serving() && attempt < 3) {
        x.Restart();
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start again";
        continue;
      }
      EXPECT_TRUE(viewer.running());
      EXPECT_TRUE(up) << names;
      // The file opened: its first record is shown and no message stands over the viewer.
      if (c.windows.size() == 1) EXPECT_EQ(names.find(messageBox), std::string::npos) << names;
      break;
    }
  }
}
