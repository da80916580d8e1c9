// The main window as a cataloguer works it: every button and tick box pressed through the
// window, the dialogs they open driven as they come up, and what the window shows afterwards.
#include "dialog_fixture.h"
#include "main_dlg.h"
#include "options_dlg.h"
#include "rule_dlg.h"
#include "server_list_dlg.h"

#include <QComboBox>
#include <QTreeWidget>

#include <filesystem>
#include <vector>

namespace {

using platform::u16;

// Fixture that builds one fresh main window per test, with the application's settings reset to a
// default CAppSettings and its program folder pointed at the test's own temporary directory.
class MainWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The program folder and settings are set before initialize() so that the window starts from
    // them and not from whatever an earlier test left.
    theApp().SetProgramFolder(platform::fromUtf8(dir.path().string()));
    theApp().settings = CAppSettings();
    dlg.initialize();
  }
  // The settings live on the shared application object, so they are reset here as well and nothing
  // carries into the next test.
  void TearDown() override { theApp().settings = CAppSettings(); }

  // Returns the first-column text of each top-level row of list 1005, in order. The server test
  // shows each entry listed without its "?p=…" parameters.
  std::vector<QString> listed() {
    auto* list = ui::findControlAs<QTreeWidget>(&dlg, 1005);
    std::vector<QString> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0));
    return out;
  }
  QString text(int id) { return ui::controlText(&dlg, id); }
  CAppSettings& s() { return theApp().settings; }

  qtest::TempDir dir;
  CGleanexDlg dlg;
};

// Tick box 1001 changes what is enabled and writes sourceRuleOn at once, with no OK step.
TEST_F(MainWindowTest, TheSourceRuleTickBoxEnablesItsScriptAndItsBrowseButton) {
  EXPECT_FALSE(enabled(&dlg, 1002));
  EXPECT_FALSE(enabled(&dlg, 1004));
  toggle(&dlg, 1001);
  EXPECT_TRUE(ui::isChecked(&dlg, 1001));
  EXPECT_TRUE(enabled(&dlg, 1002));
  EXPECT_TRUE(enabled(&dlg, 1004));
  EXPECT_TRUE(s().sourceRuleOn);
  // "..." puts the chosen script into the edit and into the setting at once.
  const QString rule = QString::fromStdString((dir / "rule.js").string());
  // An empty rule.js is written so that the path handed back by the file dialog names a real file.
  qtest::writeFile(dir / "rule.js", "");
  // pickFile sets the answer for the next file dialog after checking its title and filter. The
  // click on 1004 is what opens that dialog.
  pickFile(rule, [](QFileDialog& f) {
    EXPECT_EQ(f.windowTitle(), QStringLiteral("指定JavaScript预处理程序"));
    EXPECT_EQ(f.nameFilters(), QStringList{"JavaScript程序 (*.js)"});
  });
  uitest::click(&dlg, 1004);
  EXPECT_EQ(text(1002), rule);
  EXPECT_EQ(s().sourceRuleScript, ui::toU16(rule));
  toggle(&dlg, 1001);
  EXPECT_FALSE(enabled(&dlg, 1002));
  EXPECT_FALSE(enabled(&dlg, 1004));
  EXPECT_FALSE(s().sourceRuleOn);
  EXPECT_EQ(text(1002), rule) << "the script stays for the next time the rule is on";
}

TEST_F(MainWindowTest, TheSourceButtonPutsTheChosenFileIntoTheSourceField) {
  const QString source = QString::fromStdString((dir / "books.mrc").string());
  qtest::writeFile(dir / "books.mrc", "");
  pickFile(source, [](QFileDialog& f) {
    EXPECT_EQ(f.windowTitle(), QStringLiteral("指定源数据文件名"));
    EXPECT_EQ(f.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(f.defaultSuffix(), QStringLiteral("mrc"));
  });
  uitest::click(&dlg, 1003);
  EXPECT_EQ(text(1000), source);
}

TEST_F(MainWindowTest, TheServerListButtonRefillsTheListOnOkOnly) {
  s().servers = {u"z39.50://LC/Voyager?p=public/?r=no?n=0", u"qzap://main/books?p=cat/x?r=yes?n=11"};
  dlg.FillServerList();
  EXPECT_EQ(listed(), (std::vector<QString>{"z39.50://LC/Voyager", "qzap://main/books"}));
  // Cancel comes first: it must leave both rows, so that the OK pass still finds the z39.50 row
  // first and deletes it.
  struct Case {
    int button;
    std::vector<QString> after;
  } cases[] = {
      {ui::IDCANCEL, {"z39.50://LC/Voyager", "qzap://main/books"}},
      {ui::IDOK, {"qzap://main/books"}},
  };
  for (const Case& c : cases) {
    // The actions are queued before the click on 1012 that opens the dialog, and they run when the
    // dialog comes up.
    script.actOn<CServerListDlg>([&](CServerListDlg& d) {
      uitest::click(&d, CServerListDlg::IDC_DELETE);  // the first row, selected
      uitest::click(&d, c.button);
    });
    uitest::click(&dlg, 1012);
    EXPECT_EQ(listed(), c.after) << c.button;
  }
  // Only the OK pass reaches the settings, and the surviving entry keeps its full parameter
  // string.
  EXPECT_EQ(s().servers, std::vector<u16>{u"qzap://main/books?p=cat/x?r=yes?n=11"});
}

// 1006 and 1010 open the rule of one hit and of no hit; after OK the field beside the button
// shows the output file, else database 1, and stays as it was when both are empty.
TEST_F(MainWindowTest, TheRuleButtonsShowTheirSummaries) {
  struct Case {
    const char* what;
    int button, summary;
    bool output, database;  // what the dialog is left with
    int closedWith;
    const char* shown;
  } cases[] = {
      {"one hit: a file", 1006, 1007, true, true, ui::IDOK, "/out/file.mrc"},
      {"one hit: a database", 1006, 1007, false, true, ui::IDOK, "qzap://main/books"},
      {"one hit: neither", 1006, 1007, false, false, ui::IDOK, "qzap://main/books"},
      {"no hit: a file", 1010, 1011, true, true, ui::IDOK, "/out/file.mrc"},
      {"no hit: cancelled", 1010, 1011, false, true, ui::IDCANCEL, "/out/file.mrc"},
      {"no hit: a database", 1010, 1011, false, true, ui::IDOK, "qzap://main/books"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.actOn<CHitRuleDlg>([&](CHitRuleDlg& d) {
      EXPECT_EQ(d.windowTitle(), c.button == 1006 ? QStringLiteral("命中唯一记录的处理规则") : QStringLiteral("没有命中记录的处理规则"));
      const struct {
        int box, edit;
        bool on;
        const char* value;
      } rows[] = {{CHitRuleDlg::IDC_OUTPUT_ON, CHitRuleDlg::IDC_OUTPUT, c.output, "/out/file.mrc"},
                  {CHitRuleDlg::IDC_DB1_ON, CHitRuleDlg::IDC_DB1, c.database, "qzap://main/books"}};
      for (const auto& r : rows) {
        // toggle flips the box, so it is called only when the box is not already in the wanted
        // state.
        if (ui::isChecked(&d, r.box) != r.on) toggle(&d, r.box);
        if (r.on) ui::setControlText(&d, r.edit, QString::fromUtf8(r.value));
      }
      uitest::click(&d, c.closedWith);
    });
    uitest::click(&dlg, c.button);
    EXPECT_EQ(text(c.summary).toStdString(), c.shown);
  }
}

// IDC_ALL comes again after IDC_FIRST to show that the file returns after the field was emptied.
// Only IDC_ALL shows a file; IDC_FIRST and IDC_CHOOSE show nothing.
TEST_F(MainWindowTest, TheSeveralHitsButtonShowsTheFileOfAllToAFileOnly) {
  struct Case {
    int strategy;
    const char* shown;
  } cases[] = {{CMultiHitDlg::IDC_ALL, "/out/all.mrc"}, {CMultiHitDlg::IDC_FIRST, ""}, {CMultiHitDlg::IDC_ALL, "/out/all.mrc"},
               {CMultiHitDlg::IDC_CHOOSE, ""}};
  for (const Case& c : cases) {
    script.actOn<CMultiHitDlg>([&](CMultiHitDlg& d) {
      toggle(&d, c.strategy);
      if (c.strategy == CMultiHitDlg::IDC_ALL) ui::setControlText(&d, CMultiHitDlg::IDC_OUTPUT, QStringLiteral("/out/all.mrc"));
      uitest::click(&d, ui::IDOK);
    });
    uitest::click(&dlg, 1008);
    EXPECT_EQ(text(1009).toStdString(), c.shown) << c.strategy;
    // multiStrategy stores the chosen radio control id itself.
    EXPECT_EQ(s().multiStrategy, c.strategy) << c.strategy;
  }
}

// 选项 >> takes the window's fields first (the script typed into 1002), then the options.
TEST_F(MainWindowTest, TheOptionsButtonTakesTheFieldsAndOpensTheOptions) {
  // The rule is switched on first so that edit 1002 is enabled for typing.
  toggle(&dlg, 1001);
  ui::setControlText(&dlg, 1002, QStringLiteral("/rules/typed.js"));
  script.actOn<COptionsDlg>([&](COptionsDlg& d) {
    // This check runs inside the options dialog, proving that the typed script reached the
    // settings before the dialog opened.
    EXPECT_EQ(s().sourceRuleScript, u"/rules/typed.js");
    ui::findControlAs<QComboBox>(&d, COptionsDlg::IDC_CHARSET)->setCurrentIndex(COptionsDlg::kUtf8);
    ui::setControlText(&d, COptionsDlg::IDC_USER, QStringLiteral("cataloguer"));
    uitest::click(&d, ui::IDOK);
  });
  // Control 3 is the 选项 >> button.
  uitest::click(&dlg, 3);
  // The kUtf8 charset entry is stored as code page 65001, the UTF-8 code page.
  EXPECT_EQ(s().codePage, 65001);
  EXPECT_EQ(s().userName, u"cataloguer");
  // No queued action is left, so the options dialog did come up and take its script.
  EXPECT_EQ(script.pending(), 0u);
}

TEST_F(MainWindowTest, TheExitButtonSavesTheSettingsAndCloses) {
  s().servers = {u"qzap://main/books?p=public/?r=no?n=0"};
  // -1 is checked after the reload to show that codePage round-trips through the saved file.
  s().codePage = -1;
  uitest::click(&dlg, ui::IDCANCEL);
  EXPECT_EQ(dlg.result(), ui::IDCANCEL);
  // A separate CAppSettings loaded from settingsPath reads what the exit wrote to disk.
  CAppSettings saved;
  saved.Load(theApp().settingsPath);
  EXPECT_EQ(saved.servers, s().servers);
  EXPECT_EQ(saved.codePage, -1);
}

}  // namespace
