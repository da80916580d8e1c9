// The element dialog: lists from the property INI and lang.ini, the qualifiers an existing
// element shows, the flags that decide what OK writes, and Cancel.
#include "dialog_fixture.h"

#include "element_dlg.h"

#include <functional>

namespace {

// ESC separates the element's value from each Name::=value qualifier in elementData, and after OK
// elementData holds only the qualifiers. For example, "v"+ESC+"Lang::=chi" comes back as
// ESC+"Lang::=chi", so later tests compare against data.substr(1) because their value is one
// character.
const std::u16string ESC(1, u'\x1b');

// The constructor writes both INI files into the host folder before each test. A test that needs
// other lists rewrites them before it builds its dialog.
struct ElementDlg : DialogTest {
  ElementDlg() {
    // The entries of title.T1.Scheme stand in unsorted order (S2 before S1), so a sorted list in
    // the box shows that the dialog sorts it. That section replaces title.Scheme once T1 is the
    // Type.
    write("dctips.ini",
          "[Elements]\n1=title\n2=creator\n3=date\n"
          "[title.Type]\n1=T1\n2=Alt\n"
          "[title.Scheme]\n1=S0\n"
          "[title.T1.Scheme]\n1=S2\n2=S1\n"
          "[date.Scheme]\n1=W3CDTF\n");
    // lang.ini is read from the host folder, not from propertyIniPath. The language box lists an
    // empty entry first and then these entries sorted.
    write("lang.ini", "[Langs]\n1=eng\n2=chi\n3=fre\n");
  }

  // Runs the dialog on (name, data); `act` gets the shown dialog, then OK is pressed
  // unless `act` ended it.
  int run(CElementDlg& dlg, const std::u16string& name, const std::u16string& data,
          std::function<void(CElementDlg&)> act = {}) {
    // All three inputs must be set before exec, because the dialog fills its controls from them
    // when it is shown.
    dlg.propertyIniPath = file("dctips.ini");
    dlg.elementName = name;
    dlg.elementData = data;
    // The callback runs while the dialog is shown. OK is clicked only if the dialog is still
    // visible, so an act that pressed OK or Cancel itself is not clicked twice.
    script.actOn<CElementDlg>([act](CElementDlg& d) {
      if (act) act(d);
      if (d.isVisible()) uitest::click(&d, ui::IDOK);
    });
    return dlg.exec();
  }
  // The item is looked up by control id.
  static QComboBox* box(CElementDlg& d, int id) { return d.itemAs<QComboBox>(id); }
  static QLineEdit* edit(CElementDlg& d, int id) { return d.itemAs<QLineEdit>(id); }
};

// With an empty name the element box shows the first entry of the sorted list: creator sorts
// before date and title. Names the list lacks, such as TITLE, are kept as typed.
TEST_F(ElementDlg, OkAtOnceKeepsWhatTheElementHolds) {
  struct Case {
    std::u16string name, data, wantName, wantQualifiers;
  } cases[] = {
      {u"", u"", u"creator", u""},  // new element: the first entry of the sorted list
      {u"title", u"Report" + ESC + u"Type::=T1" + ESC + u"MarcID::=245$a", u"title",
       ESC + u"Type::=T1" + ESC + u"MarcID::=245$a"},
      {u"title", u"v" + ESC + u"MarcID::=245", u"title", ESC + u"MarcID::=245"},
      {u"TITLE", u"v" + ESC + u"Lang::=chi", u"TITLE", ESC + u"Lang::=chi"},
      // A Scheme of an element without a Type is shown and so kept.
      {u"title", u"v" + ESC + u"Scheme::=S0", u"title", ESC + u"Scheme::=S0"},
      {u"title", u"v" + ESC + u"Type::=T1" + ESC + u"Scheme::=S1", u"title",
       ESC + u"Type::=T1" + ESC + u"Scheme::=S1"},
      // Values and names the lists do not offer, and empty values, come back unchanged.
      {u"title", u"v" + ESC + u"Lang::=xyz", u"title", ESC + u"Lang::=xyz"},
      {u"title", u"v" + ESC + u"Lang::=", u"title", ESC + u"Lang::="},
      {u"title", u"v" + ESC + u"Type::=Other", u"title", ESC + u"Type::=Other"},
      {u"my:tag", u"v", u"my:tag", u""},
  };
  // Each case gets a fresh dialog, so no choice made in one case carries into the next.
  for (const Case& c : cases) {
    CElementDlg dlg(nullptr, hostFolder());
    ASSERT_EQ(run(dlg, c.name, c.data), ui::IDOK);
    EXPECT_EQ(u8(dlg.elementName), u8(c.wantName)) << u8(c.name + u"|" + c.data);
    EXPECT_EQ(u8(dlg.elementData), u8(c.wantQualifiers)) << u8(c.name + u"|" + c.data);
  }
}

// OK without a change gives back what the element held, also where a list entry only
// begins with a stored value or a stored MarcID does not fit the edits' limits.
TEST_F(ElementDlg, OkWithoutAChangeChangesNoValue) {
  // Here list entries extend stored values: "alternative" begins with the stored "alt", and "eng"
  // begins with "en". OK must still write the short stored value and not the longer entry.
  write("dctips.ini",
        "[Elements]\n1=title\n2=relation\n3=date\n"
        "[title.Type]\n1=alternative\n"
        "[title.alternative.Scheme]\n1=LCSH\n"
        "[date.Scheme]\n1=W3CDTF\n");
  write("lang.ini", "[Langs]\n1=eng\n2=zha\n3=chi\n");
  struct Case {
    std::u16string name, data;
  } cases[] = {
      {u"rel", u"v"},
      {u"Title", u"v"},
      {u"title", u"v" + ESC + u"Lang::=zh"},
      {u"title", u"v" + ESC + u"Lang::=en"},
      {u"title", u"v" + ESC + u"Lang::=ENG"},
      {u"title", u"v" + ESC + u"Type::=alt"},
      {u"title", u"v" + ESC + u"Type::=alternative" + ESC + u"Scheme::=LC"},
      {u"date", u"v" + ESC + u"Scheme::=W3C"},
      {u"title", u"v" + ESC + u"MarcID::=2001"},
      {u"title", u"v" + ESC + u"MarcID::=200$ab"},
      {u"title", u"v" + ESC + u"MarcID::=24"},
      {u"title", u"v" + ESC + u"MarcID::=$a"},
      {u"title", u"v" + ESC + u"MarcID::=245$a$b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name + u"|" + c.data));
    CElementDlg dlg(nullptr, hostFolder());
    ASSERT_EQ(run(dlg, c.name, c.data), ui::IDOK);
    EXPECT_EQ(u8(dlg.elementName), u8(c.name));
    // substr(1) drops the one-character value "v" and keeps the leading ESC of the first
    // qualifier.
    EXPECT_EQ(u8(dlg.elementData), u8(c.data.substr(1)));
  }
  // What the edits show of a long MarcID is the whole of it; a change there is written.
  CElementDlg dlg(nullptr, hostFolder());
  // The code part "ab" is longer than the code edit's maxLength of 1, yet the edit shows it whole.
  // Changing it to "c" writes 200$c.
  ASSERT_EQ(run(dlg, u"title", u"v" + ESC + u"MarcID::=200$ab",
                [](CElementDlg& d) {
                  EXPECT_EQ(edit(d, CElementDlg::IDC_MARC_TAG)->text(), "200");
                  EXPECT_EQ(edit(d, CElementDlg::IDC_MARC_CODE)->text(), "ab");
                  edit(d, CElementDlg::IDC_MARC_CODE)->setText("c");
                }),
            ui::IDOK);
  EXPECT_EQ(u8(dlg.elementData), u8(ESC + u"MarcID::=200$c"));
}

// A name that is no XML element name is refused with a message; the dialog stays open until
// the name is one.
TEST_F(ElementDlg, RefusesAnElementNameThatIsNoXmlName) {
  // Refused names include the empty name, a space or U+3000, the characters <, & and " as well as
  // >, a leading digit or hyphen, an empty part around a colon, and two colons.
  const std::u16string refused[] = {u"", u"my title", u"a<b", u"a&b", u"1abc", u"-x", u"dc:", u":x", u"a:b:c",
                                    u"题\u3000名", u"x\"y", u"title>"};
  for (const std::u16string& name : refused) {
    SCOPED_TRACE(u8(name));
    CElementDlg dlg(nullptr, hostFolder());
    dlg.propertyIniPath = file("dctips.ini");
    dlg.elementName = u"title";
    dlg.elementData = u"v" + ESC + u"Lang::=chi";
    bool stayedOpen = false;
    // A bad name is entered and OK is pressed; the dialog must stay open with focus back on the
    // element box or its line edit. Then "dc:title" is entered, and OK closes the dialog.
    script.actOn<CElementDlg>([&](CElementDlg& d) {
      QComboBox* element = box(d, CElementDlg::IDC_ELEMENT);
      element->setEditText(ui::qs(name));
      uitest::click(&d, ui::IDOK);
      stayedOpen = d.isVisible();
      EXPECT_TRUE(d.focusWidget() == element || d.focusWidget() == element->lineEdit());
      element->setEditText("dc:title");
      uitest::click(&d, ui::IDOK);
    });
    // This answers the one warning box that the refused name raises.
    script.answer(ui::IDOK);
    ASSERT_EQ(dlg.exec(), ui::IDOK);
    EXPECT_TRUE(stayedOpen);
    const auto messages = script.messages();
    // Only the first OK raises a message; the second OK with a valid name raises none.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(u8(messages[0].text), "元素名“" + u8(name) + "”不是合法的XML名称，请重新输入");
    EXPECT_EQ(messages[0].icon, ui::Icon::Warning);
    EXPECT_EQ(u8(dlg.elementName), "dc:title");
    // The refusal leaves the stored qualifiers as they were, and the later OK writes them
    // unchanged.
    EXPECT_EQ(u8(dlg.elementData), u8(ESC + u"Lang::=chi"));
    script.clear();
  }
  // Accepted names include Chinese letters, a prefix before one colon, a leading underscore, a
  // hyphen or dot after the first character, and U+00B7.
  for (const std::u16string& name : {u"题名", u"dc:title", u"my:tag", u"_x", u"a-b.c", u"t\u00b7x"}) {
    CElementDlg dlg(nullptr, hostFolder());
    ASSERT_EQ(run(dlg, name, u"v"), ui::IDOK) << u8(name);
    EXPECT_EQ(u8(dlg.elementName), u8(name));
  }
}

TEST_F(ElementDlg, InitialControls) {
  CElementDlg dlg(nullptr, hostFolder());
  run(dlg, u"title", u"Report" + ESC + u"Type::=T1" + ESC + u"MarcID::=245$a", [&](CElementDlg& d) {
    EXPECT_EQ(u8(d.windowTitle()), "DC元素及其属性输入模板");
    // The element box lists the Elements section sorted, whatever order the INI gives.
    EXPECT_EQ(entries(box(d, CElementDlg::IDC_ELEMENT)), QStringList({"creator", "date", "title"}));
    EXPECT_EQ(box(d, CElementDlg::IDC_TYPE)->currentText(), "T1");
    // Sorted, from the T1 section; no Scheme stored: the first is shown but not written.
    EXPECT_EQ(entries(box(d, CElementDlg::IDC_SCHEME)), QStringList({"S1", "S2"}));
    EXPECT_EQ(box(d, CElementDlg::IDC_SCHEME)->currentText(), "S1");
    // No Lang is stored, so the empty first entry is the one shown.
    EXPECT_EQ(entries(box(d, CElementDlg::IDC_LANG)), QStringList({"", "chi", "eng", "fre"}));
    EXPECT_EQ(box(d, CElementDlg::IDC_LANG)->currentText(), "");
    EXPECT_EQ(edit(d, CElementDlg::IDC_MARC_TAG)->text(), "245");
    EXPECT_EQ(edit(d, CElementDlg::IDC_MARC_CODE)->text(), "a");
    // These limits only restrict typing; stored values longer than them are still shown whole.
    EXPECT_EQ(edit(d, CElementDlg::IDC_MARC_TAG)->maxLength(), 3);
    EXPECT_EQ(edit(d, CElementDlg::IDC_MARC_CODE)->maxLength(), 1);
    uitest::saveScreenshot(d, "penwick_element_dlg");
  });

  // An empty name and empty data make a new element, which gets its own window title.
  CElementDlg fresh(nullptr, hostFolder());
  run(fresh, u"", u"", [&](CElementDlg& d) {
    EXPECT_EQ(u8(d.windowTitle()), "插入新的DC元素");
    EXPECT_EQ(box(d, CElementDlg::IDC_ELEMENT)->currentText(), "creator");
  });
}

// Only a pick from a list, or typing in the MarcID edits, marks a qualifier to be written. Text
// typed into a combo box without picking is not written.
TEST_F(ElementDlg, PicksSetWhatIsWritten) {
  using Act = std::function<void(CElementDlg&)>;
  struct Case {
    const char* what;
    std::u16string name, data;
    Act act;
    std::u16string wantName, wantQualifiers;
  } cases[] = {
      {"scheme on an element without Type", u"title", u"v",
       [](CElementDlg& d) { pick(box(d, CElementDlg::IDC_SCHEME), "S0"); }, u"title", ESC + u"Scheme::=S0"},
      {"type, then its scheme", u"title", u"v",
       [](CElementDlg& d) {
         // Picking T1 swaps the Scheme list for the sorted title.T1.Scheme entries.
         pick(box(d, CElementDlg::IDC_TYPE), "T1");
         EXPECT_EQ(entries(box(d, CElementDlg::IDC_SCHEME)), QStringList({"S1", "S2"}));
         pick(box(d, CElementDlg::IDC_SCHEME), "S2");
       },
       u"title", ESC + u"Type::=T1" + ESC + u"Scheme::=S2"},
      {"language", u"title", u"v", [](CElementDlg& d) { pick(box(d, CElementDlg::IDC_LANG), "fre"); }, u"title",
       ESC + u"Lang::=fre"},
      {"typed, not picked: not written", u"title", u"v",
       [](CElementDlg& d) {
         // Neither box had an entry picked, so OK writes no qualifier and elementData comes back
         // empty.
         box(d, CElementDlg::IDC_TYPE)->setEditText("Typed");
         box(d, CElementDlg::IDC_LANG)->setEditText("ger");
       },
       u"title", u""},
      {"another element: its lists", u"title", u"v" + ESC + u"Type::=T1",
       [](CElementDlg& d) {
         pick(box(d, CElementDlg::IDC_ELEMENT), "date");
         EXPECT_EQ(box(d, CElementDlg::IDC_TYPE)->count(), 0);
         EXPECT_EQ(box(d, CElementDlg::IDC_SCHEME)->count(), 0);
         // Going back to title refills Type from title.Type and Scheme from title.Scheme, because
         // no Type is chosen now.
         pick(box(d, CElementDlg::IDC_ELEMENT), "title");
         EXPECT_EQ(entries(box(d, CElementDlg::IDC_TYPE)), QStringList({"Alt", "T1"}));
         EXPECT_EQ(entries(box(d, CElementDlg::IDC_SCHEME)), QStringList({"S0"}));
       },
       // The stored Type's flag stays set; its box now shows no choice.
       u"title", ESC + u"Type::="},
      {"typed element name", u"", u"", [](CElementDlg& d) { box(d, CElementDlg::IDC_ELEMENT)->setEditText("dc:new"); },
       u"dc:new", u""},
      {"MarcID typed", u"title", u"v",
       [](CElementDlg& d) {
         // Tag and code are joined as tag$code, here 100$b.
         edit(d, CElementDlg::IDC_MARC_TAG)->setText("100");
         edit(d, CElementDlg::IDC_MARC_CODE)->setText("b");
       },
       u"title", ESC + u"MarcID::=100$b"},
      {"MarcID tag too short", u"title", u"v" + ESC + u"MarcID::=245$a",
       [](CElementDlg& d) { edit(d, CElementDlg::IDC_MARC_TAG)->setText("24"); }, u"title", u""},
      {"MarcID code cleared", u"title", u"v" + ESC + u"MarcID::=245$a",
       [](CElementDlg& d) { edit(d, CElementDlg::IDC_MARC_CODE)->clear(); }, u"title", ESC + u"MarcID::=245"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CElementDlg dlg(nullptr, hostFolder());
    ASSERT_EQ(run(dlg, c.name, c.data, c.act), ui::IDOK);
    EXPECT_EQ(u8(dlg.elementName), u8(c.wantName));
    EXPECT_EQ(u8(dlg.elementData), u8(c.wantQualifiers));
  }
}

// Three characters in the tag edit move focus to the code edit. A character in the code edit sends
// focus back to the tag edit with its text selected.
TEST_F(ElementDlg, MarcIdEditsHandTheFocusOver) {
  CElementDlg dlg(nullptr, hostFolder());
  run(dlg, u"title", u"v", [](CElementDlg& d) {
    QLineEdit* tag = edit(d, CElementDlg::IDC_MARC_TAG);
    QLineEdit* code = edit(d, CElementDlg::IDC_MARC_CODE);
    // Two characters are below the tag's limit of 3, so focus stays in the tag edit.
    tag->setText("24");
    EXPECT_NE(d.focusWidget(), code);
    tag->setText("245");
    EXPECT_EQ(d.focusWidget(), code);
    code->setText("a");
    EXPECT_EQ(d.focusWidget(), tag);
    EXPECT_EQ(tag->selectedText(), "245");
  });
}

// Cancel leaves both inputs as they were set, the value "v" included, although an element and a
// language were picked.
TEST_F(ElementDlg, CancelChangesNothing) {
  CElementDlg dlg(nullptr, hostFolder());
  const std::u16string data = u"v" + ESC + u"Lang::=chi";
  dlg.propertyIniPath = file("dctips.ini");
  dlg.elementName = u"title";
  dlg.elementData = data;
  script.actOn<CElementDlg>([](CElementDlg& d) {
    pick(box(d, CElementDlg::IDC_ELEMENT), "date");
    pick(box(d, CElementDlg::IDC_LANG), "eng");
    uitest::click(&d, ui::IDCANCEL);
  });
  EXPECT_EQ(dlg.exec(), ui::IDCANCEL);
  EXPECT_EQ(u8(dlg.elementName), "title");
  EXPECT_EQ(u8(dlg.elementData), u8(data));
}

TEST_F(ElementDlg, MissingFilesGiveEmptyLists) {
  // The host folder does not exist, so lang.ini cannot be read, and missing.ini gives no elements.
  CElementDlg dlg(nullptr, platform::pathToWide((host / "nowhere").string()));
  dlg.propertyIniPath = file("missing.ini");
  script.actOn<CElementDlg>([](CElementDlg& d) {
    EXPECT_EQ(box(d, CElementDlg::IDC_ELEMENT)->count(), 0);
    // The language box keeps its empty entry even without lang.ini.
    EXPECT_EQ(entries(box(d, CElementDlg::IDC_LANG)), QStringList({""}));
    box(d, CElementDlg::IDC_ELEMENT)->setEditText("title");
    uitest::click(&d, ui::IDOK);
  });
  ASSERT_EQ(dlg.exec(), ui::IDOK);
  EXPECT_EQ(u8(dlg.elementName), "title");
  // With nothing picked and no stored qualifiers, OK writes empty data.
  EXPECT_EQ(u8(dlg.elementData), "");
}

}  // namespace

#include <platform/profile.h>

#include <filesystem>
#include <set>

namespace {

// Over every list of the shipped dctips.ini and lang.ini: an element that holds an entry,
// or any beginning of one, comes back from OK without a change as it was.
TEST_F(ElementDlg, OkWithoutAChangeOverEveryShippedList) {
  // lang.ini is copied into the host folder because the dialog reads it from there. dctips.ini is
  // used in place through propertyIniPath.
  const std::filesystem::path shipped = PENWICK_SHIPPED_FILES;
  std::filesystem::copy_file(shipped / "lang.ini", host / "lang.ini", std::filesystem::copy_options::overwrite_existing);
  const std::u16string ini = platform::fromUtf8((shipped / "dctips.ini").string());
  // Each entry and each of its beginnings.
  auto valuesOf = [](const std::vector<std::u16string>& list) {
    std::set<std::u16string> out;
    for (const std::u16string& v : list)
      for (size_t n = 1; n <= v.size(); ++n) out.insert(v.substr(0, n));
    return out;
  };
  struct Case {
    std::u16string name, data;
  };
  std::vector<Case> cases;
  const std::vector<std::u16string> elements = platform::profileList(ini, u"Elements");
  // These counts pin the shipped files; the case total checked below depends on them.
  ASSERT_EQ(elements.size(), 15u);
  // Element names and their prefixes are each stored with a bare value and no qualifiers.
  for (const std::u16string& name : valuesOf(elements)) cases.push_back({name, u"v"});
  for (const std::u16string& e : elements) {
    const std::vector<std::u16string> types = platform::profileList(ini, e + u".Type");
    for (const std::u16string& t : valuesOf(types)) cases.push_back({e, u"v" + ESC + u"Type::=" + t});
    for (const std::u16string& s : valuesOf(platform::profileList(ini, e + u".Scheme")))
      cases.push_back({e, u"v" + ESC + u"Scheme::=" + s});
    // Type-specific Scheme sections are looked up only for full Type names, since prefixes name no
    // section.
    for (const std::u16string& t : types)
      for (const std::u16string& s : valuesOf(platform::profileList(ini, e + u"." + t + u".Scheme")))
        cases.push_back({e, u"v" + ESC + u"Type::=" + t + ESC + u"Scheme::=" + s});
  }
  const std::vector<std::u16string> langs = platform::profileList(file("lang.ini"), u"Langs");
  ASSERT_GT(langs.size(), 40u);
  // Every language and its prefixes are stored as a Lang qualifier under one element name.
  for (const std::u16string& l : valuesOf(langs)) cases.push_back({u"language", u"v" + ESC + u"Lang::=" + l});
  ASSERT_GT(cases.size(), 300u);
  for (const Case& c : cases) {
    CElementDlg dlg(nullptr, hostFolder());
    dlg.propertyIniPath = ini;
    dlg.elementName = c.name;
    dlg.elementData = c.data;
    // OK is pressed at once, so every value must survive without any pick.
    script.actOn<CElementDlg>([](CElementDlg& d) { uitest::click(&d, ui::IDOK); });
    ASSERT_EQ(dlg.exec(), ui::IDOK);
    EXPECT_EQ(u8(dlg.elementName), u8(c.name));
    // The element name is added to the failure message so a failing case can be found among the
    // hundreds.
    EXPECT_EQ(u8(dlg.elementData), u8(c.data.substr(1))) << u8(c.name);
  }
}

}  // namespace
