// DlgAskIP and DlgAskSQL driven through the test hook: what each answer leaves in the
// caller's narrow (GBK) buffers, and the dialogs as they come up.
#include <setuply/Setuply.h>

#include "resource.h"

#include <platform/codepage.h>
#include <ui_testing/modal_script.h>

#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using uitest::ModalScript;

// The bytes a box's text should leave in a caller's buffer, made with the same ANSI code page that
// copyNarrow writes in, so that the expectations match GBK output and not UTF-8.
std::string gbk(const char16_t* s) { return platform::toNarrow(platform::CP_ACP, s); }

// Caller buffers of the installer's size, with a guard after each that must stay untouched.
struct Buffers {
  static constexpr int kGuard = 16;
  std::vector<std::vector<char>> b;
  // Each buffer is kSetuplyBufferSize bytes followed by kGuard bytes, all filled with '#'. A copy
  // that wrote past the installer's size would change a guard byte, and guardsIntact would catch
  // it.
  explicit Buffers(int n) : b(n, std::vector<char>(kSetuplyBufferSize + kGuard, '#')) {}
  char* operator[](int i) { return b[i].data(); }
  std::string text(int i) const { return std::string(b[i].data()); }
  bool guardsIntact() const {
    for (const auto& v : b)
      for (int i = kSetuplyBufferSize; i < kSetuplyBufferSize + kGuard; ++i)
        if (v[i] != '#') return false;
    return true;
  }
};

// One run of an export. expected holds one string per buffer, in the order the export takes them.
// Cases that expect no message box leave messages as its empty default.
struct AskCase {
  const char* name;
  std::function<void(QDialog&)> act;  // null: the dialog is left open and cancelled
  int result;
  std::vector<std::string> expected;
  std::vector<QString> messages = {};  // the message boxes shown, in order
};


// The cancel and close cases expect result 0 and buffers that still hold the values the dialog
// first showed, not the edits made before cancelling.
TEST(AskDialogs, AskIpAnswers) {
  const std::vector<AskCase> cases = {
      {"ok unchanged", [](QDialog& d) { uitest::click(&d, ui::IDOK); }, 1, {gbk(u"主服务器"), "192.168.0.1"}},
      {"ok new address",
       [](QDialog& d) {
         ui::setControlText(&d, IDC_IP_ADDRESS, QStringLiteral("10.0.12.7"));
         uitest::click(&d, ui::IDOK);
       },
       1, {gbk(u"主服务器"), "10.0.12.7"}},
      {"ok partly typed address",
       [](QDialog& d) {
         ui::setControlText(&d, IDC_IP_ADDRESS, QStringLiteral("10.1."));
         uitest::click(&d, ui::IDOK);
       },
       1, {gbk(u"主服务器"), "10.1.0.0"}},
      {"cancel after edits",
       [](QDialog& d) {
         ui::setControlText(&d, IDC_IP_ADDRESS, QStringLiteral("10.0.12.7"));
         uitest::click(&d, ui::IDCANCEL);
       },
       0, {gbk(u"主服务器"), "192.168.0.1"}},
      {"closed", nullptr, 0, {gbk(u"主服务器"), "192.168.0.1"}},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh script for each case, so that records() holds only this case's single dialog.
    ModalScript script;
    if (c.act) script.act(c.act);
    Buffers b(2);
    EXPECT_EQ(DlgAskIP(b[0], b[1]), c.result);
    EXPECT_EQ(b.text(0), c.expected[0]);
    EXPECT_EQ(b.text(1), c.expected[1]);
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].templateId, IDD_ASKIP);
    EXPECT_EQ(script.records()[0].caption, QStringLiteral("Kelvra服务器信息"));
  }
}

TEST(AskDialogs, AskIpControls) {
  ModalScript script;
  script.act([](QDialog& d) {
    EXPECT_FALSE(ui::findControl(&d, IDC_IP_ALIAS)->isEnabled());
    EXPECT_EQ(ui::controlText(&d, IDC_IP_ALIAS), QStringLiteral("主服务器"));
    EXPECT_EQ(ui::controlText(&d, IDC_IP_ADDRESS), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(ui::controlText(&d, ui::IDOK), QStringLiteral("确定"));
    EXPECT_EQ(ui::controlText(&d, ui::IDCANCEL), QStringLiteral("放弃"));
    // The address box takes no text that is no address.
    auto* ip = ui::findControlAs<QLineEdit>(&d, IDC_IP_ADDRESS);
    ip->clear();
    // Typing one character at a time lets the validator judge each key. The 'x' is refused, and a
    // third digit that would make 300 is refused, so "1x2.300.4" ends as "12.30.4".
    for (QChar ch : QStringLiteral("1x2.300.4")) ip->insert(QString(ch));
    EXPECT_EQ(ip->text(), QStringLiteral("12.30.4"));
    uitest::saveScreenshot(d, "setuply_askip");
  });
  Buffers b(2);
  DlgAskIP(b[0], b[1]);
}

TEST(AskDialogs, AskSqlAnswers) {
  const std::vector<AskCase> cases = {
      {"ok unchanged, empty password", [](QDialog& d) { uitest::click(&d, ui::IDOK); }, 1,
       {"(local)", "1024", "sa", ""}},
      {"ok with every box changed",
       [](QDialog& d) {
         ui::setControlText(&d, IDC_SQL_SERVER, QStringLiteral("图书馆服务器"));
         ui::setControlText(&d, IDC_SQL_MEMORY, QStringLiteral("2048"));
         ui::setControlText(&d, IDC_SQL_ADMIN, QStringLiteral("admin"));
         ui::setControlText(&d, IDC_SQL_PASSWORD, QStringLiteral("口令1"));
         uitest::click(&d, ui::IDOK);
       },
       1, {gbk(u"图书馆服务器"), "2048", "admin", gbk(u"口令1")}},
      {"cancel", [](QDialog& d) { uitest::click(&d, ui::IDCANCEL); }, 0, {"(local)", "1024", "sa", ""}},
      {"closed", nullptr, 0, {"(local)", "1024", "sa", ""}},
      // A character that GBK lacks is refused, the box named, and the dialog stays open.
      {"password GBK cannot hold, then mended",
       [](QDialog& d) {
         // The added character lies outside GBK, so the first OK is refused and the dialog stays
         // visible. Once the password is mended, the second OK goes through and one warning is
         // recorded.
         ui::setControlText(&d, IDC_SQL_PASSWORD, QStringLiteral("口令\U0001F511"));
         uitest::click(&d, ui::IDOK);
         EXPECT_TRUE(d.isVisible());
         ui::setControlText(&d, IDC_SQL_PASSWORD, QStringLiteral("口令2"));
         uitest::click(&d, ui::IDOK);
       },
       1, {"(local)", "1024", "sa", gbk(u"口令2")}, {QStringLiteral("管理员口令中有GBK字符集无法表示的字符，请修改！")}},
      {"server and administrator GBK cannot hold, then cancelled",
       [](QDialog& d) {
         ui::setControlText(&d, IDC_SQL_SERVER, QStringLiteral("서버"));
         ui::setControlText(&d, IDC_SQL_ADMIN, QStringLiteral("\u0100dmin"));
         // onOK checks the server, then the administrator, then the password, and stops at the
         // first that fails. So this OK names only the server box, and the OK after the server is
         // mended names the administrator.
         uitest::click(&d, ui::IDOK);
         ui::setControlText(&d, IDC_SQL_SERVER, QStringLiteral("srv"));
         uitest::click(&d, ui::IDOK);
         uitest::click(&d, ui::IDCANCEL);
       },
       0, {"(local)", "1024", "sa", ""},
       {QStringLiteral("服务器名称中有GBK字符集无法表示的字符，请修改！"),
        QStringLiteral("SQL管理员中有GBK字符集无法表示的字符，请修改！")}},
  };
  for (const AskCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModalScript script;
    if (c.act) script.act(c.act);
    Buffers b(4);
    EXPECT_EQ(DlgAskSQL(b[0], b[1], b[2], b[3]), c.result);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.text(i), c.expected[i]) << i;
    std::vector<QString> messages;
    // onOK gives every refusal the Warning icon, so each recorded box must carry it.
    for (const auto& m : script.messages()) {
      messages.push_back(m.text);
      EXPECT_EQ(m.icon, ui::Icon::Warning);
    }
    EXPECT_EQ(messages, c.messages);
    std::vector<uitest::ModalRecord> dialogs;
    // records() holds the message boxes as well as dialogs, so only dialogs are kept. Exactly one
    // dialog shows that a refusal keeps the same dialog open rather than opening a new one.
    for (const auto& r : script.records())
      if (r.kind == uitest::ModalRecord::Dialog) dialogs.push_back(r);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].templateId, IDD_ASKSQL);
    EXPECT_EQ(dialogs[0].caption, QStringLiteral("SQL Server连接信息"));
  }
}

TEST(AskDialogs, AskSqlControls) {
  ModalScript script;
  script.act([](QDialog& d) {
    EXPECT_FALSE(ui::findControl(&d, IDC_SQL_CONNECT)->isEnabled());
    EXPECT_EQ(ui::findControlAs<QLineEdit>(&d, IDC_SQL_PASSWORD)->echoMode(), QLineEdit::Password);
    auto* memory = ui::findControlAs<QLineEdit>(&d, IDC_SQL_MEMORY);
    memory->clear();
    // The digits-only validator drops 'a' and '-', leaving "512".
    for (QChar ch : QStringLiteral("5a1-2")) memory->insert(QString(ch));
    EXPECT_EQ(memory->text(), QStringLiteral("512"));
    uitest::saveScreenshot(d, "setuply_asksql");
  });
  Buffers b(4);
  DlgAskSQL(b[0], b[1], b[2], b[3]);
}

// The boxes hold no more than the installer's buffers take, in GBK bytes with the NUL.
TEST(AskDialogs, LongTextsFitTheCallersBuffers) {
  ModalScript script;
  script.act([](QDialog& d) {
    // Each of these characters takes two GBK bytes. The box's maximum length of
    // (kSetuplyBufferSize - 1) / 2 characters keeps the server text below the buffer size, and the
    // text has an even byte count.
    ui::setControlText(&d, IDC_SQL_SERVER, QString(2000, QChar(u'书')));
    ui::setControlText(&d, IDC_SQL_ADMIN, QString(2000, QChar(u'a')));
    uitest::click(&d, ui::IDOK);
  });
  Buffers b(4);
  ASSERT_EQ(DlgAskSQL(b[0], b[1], b[2], b[3]), 1);
  // No export write may reach past kSetuplyBufferSize in any of the four buffers.
  EXPECT_TRUE(b.guardsIntact());
  EXPECT_LT(b.text(0).size(), size_t(kSetuplyBufferSize));
  EXPECT_EQ(b.text(0).size() % 2, 0u);  // whole two-byte characters only
  EXPECT_LT(b.text(2).size(), size_t(kSetuplyBufferSize));
}

}  // namespace
