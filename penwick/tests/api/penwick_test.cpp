// The exported interface, with the editor window made offscreen in a host widget.
#include <penwick/Penwick.h>

#include "editor_window.h"

#include <platform/codepage.h>
#include <platform/text.h>
#include <ui/clipboard.h>
#include <ui/handles.h>
#include <ui/messages.h>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace penwick;

namespace {

// A one-unit string holding the subfield delimiter; field data read back from the document begins
// with it where a subfield starts.
const std::u16string SF(1, kDelimiter);
// A 24-character leader; read back as record text, each run of spaces in it appears as \x11 units,
// as the expected header in TextRoundTripsAndLeaderOnlyRecord shows.
const std::u16string LEADER = u"01234nam  2200000   4500";

struct Message {
  uint32_t message;
  ui::WPARAM wParam;
  ui::LPARAM lParam;
};

// Each test builds a fresh 900 x 700 host widget and a handle with no window yet, so tests that
// call create() start from an empty record in format 0.
struct Api : ::testing::Test {
  QWidget host;
  CPenwick editor;
  // Every message the host's handler sees, sent or posted, in arrival order; tests clear it before
  // counting.
  std::vector<Message> received;
  // What the host's handler returns; only sent messages hand it back to the caller.
  ui::LRESULT queryAnswer = 0;

  Api() {
    host.resize(900, 700);
    ui::onMessages(&host, [this](uint32_t m, ui::WPARAM w, ui::LPARAM l) -> ui::LRESULT {
      received.push_back({m, w, l});
      return queryAnswer;
    });
  }
  // The default outer size of 802 x 602 gives a client area of 800 x 600, since the border takes
  // one pixel on each side.
  void create(int w = 802, int h = 602) { ASSERT_NE(editor.CreateEditor(&host, 10, 45, w, h), 0); }
  std::u16string text() {
    std::vector<char16_t> buf(128000);
    int32_t length = int32_t(buf.size());
    EXPECT_EQ(editor.GetText(buf.data(), length, -1), 1);
    // GetText sets length to -1 when the text did not fit, so the marker string makes an
    // overflowing record show up in a failed comparison.
    return length < 0 ? u"<too small>" : std::u16string(buf.data(), size_t(length));
  }
  void setText(const std::u16string& t) { EXPECT_EQ(editor.SetText(t.data(), int32_t(t.size()), -1), 1); }
  std::u16string record() {
    // A header and two fields; the document counts the header as a field, which is why FieldCount
    // is 3 after reading it.
    return u"<marc><header>01234nam\x11\x11" u"2200000\x11\x11\x11" u"4500</header><field name=\"001\">123</field>"
           u"<field name=\"245\" indicator=\"10\"><sf name=\"a\">Title</sf><sf name=\"b\">Sub</sf></field></marc>";
  }
  void drain() { QApplication::processEvents(); }
};

TEST_F(Api, CreateEditorNeedsAParent) {
  EXPECT_EQ(editor.CreateEditor(nullptr, 0, 0, 100, 100), 0);
  EXPECT_EQ(editor.m_pEditor, nullptr);
  create(150, 80);
  ASSERT_NE(editor.m_pEditor, nullptr);
  EXPECT_EQ(PenwickWidget(editor.m_pEditor)->parentWidget(), &host);
  // A client area below the 200 x 100 the window lays its parts out for still gets these tag and
  // text widths from CreateGeometry.
  EXPECT_EQ(editor.m_pEditor->Layout().tagWidth, 100);
  EXPECT_EQ(editor.m_pEditor->Layout().textWidth, 182);
  EXPECT_EQ(editor.CreateEditor(&host, 0, 0, 100, 100), 0);  // once per handle
}

TEST_F(Api, CallsWithoutAWindowDoNothing) {
  // format is set to 7 beforehand so that an unchanged value after GetFormat shows the call wrote
  // nothing.
  int32_t length = 10, format = 7, width = 7;
  char16_t buf[10];
  EXPECT_EQ(editor.SetText(u"x", 1, -1), 0);
  EXPECT_EQ(editor.GetText(buf, length, -1), 0);
  EXPECT_EQ(editor.AddField(u"001", u"x"), 0);
  EXPECT_EQ(editor.SetCursorPos(0, 0, 0), 0);
  editor.GetFormat(format, width);
  EXPECT_EQ(format, 7);
}

TEST_F(Api, TextRoundTripsAndLeaderOnlyRecord) {
  create();
  setText(record());
  EXPECT_EQ(text(), record());
  EXPECT_EQ(editor.m_pEditor->Document().FieldCount(), 3);

  CPenwick other;
  ASSERT_NE(other.CreateEditor(&host, 0, 0, 400, 300), 0);
  EXPECT_EQ(other.AddField(u"000", LEADER.c_str()), 1);
  std::vector<char16_t> buf(100);
  int32_t length = 100;
  other.GetText(buf.data(), length, -1);
  // Counted: "<marc><header>" 14, the 24-unit header, "</header>" 9 and "</marc>" 7 make 54.
  EXPECT_EQ(length, 54);
  EXPECT_EQ(std::u16string(buf.data()), u"<marc><header>01234nam\x11\x11" u"2200000\x11\x11\x11" u"4500</header></marc>");
}

TEST_F(Api, GetTextBufferSizes) {
  create();
  setText(record());
  const std::u16string full = record();
  struct Case {
    int32_t codePage, capacity, length;
  } cases[] = {
      {0, 10, -1},
      {65001, int32_t(full.size()), -1},  // the NUL needs a byte too
      {65001, int32_t(full.size()) + 1, int32_t(full.size())},
      {-1, 10, -1},
      {-1, int32_t(full.size()), -1},
      {-1, int32_t(full.size()) + 1, int32_t(full.size())},
      {-1, 0, -1},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buf(size_t(c.capacity) + 8, u'#');
    int32_t length = c.capacity;
    EXPECT_EQ(editor.GetText(buf.data(), length, c.codePage), 1);
    EXPECT_EQ(length, c.length) << c.codePage << " " << c.capacity;
    // Nothing is written past the capacity.
    const char* bytes = reinterpret_cast<const char*>(buf.data());
    size_t limit = c.codePage == -1 ? size_t(c.capacity) * 2 : size_t(c.capacity);
    // A UTF-16 capacity counts units, so the limit is twice it in bytes; past it each untouched
    // char16_t '#' reads back as '#' then 0 on a little-endian machine, which the expression '#' *
    // (i % 2 == 0) yields.
    for (size_t i = limit; i < buf.size() * 2; ++i) ASSERT_EQ(bytes[i], '#' * (i % 2 == 0)) << i;
  }
}

TEST_F(Api, SetTextInCodePages) {
  create();
  const std::u16string rec =
      u"<marc><header>" + std::u16string(24, u'0') + u"</header><field name=\"200\" indicator=\"1\x11\"><sf name=\"a\">题名</sf></field></marc>";
  for (int cp : {0, 65001}) {
    std::string bytes = platform::toNarrow(cp, rec);
    EXPECT_EQ(editor.SetText(bytes.data(), int32_t(bytes.size()), cp), 1);
    EXPECT_EQ(text(), rec) << cp;
  }
  // A length of -1 reads up to the NUL; a NUL inside the length ends the text.
  EXPECT_EQ(editor.SetText(rec.c_str(), -1, -1), 1);
  EXPECT_EQ(text(), rec);
  // SetText cuts its copy at the first NUL, so the junk after it is never read.
  std::u16string withNul = rec + u'\0' + u"<marc>junk";
  EXPECT_EQ(editor.SetText(withNul.data(), int32_t(withNul.size()), -1), 1);
  EXPECT_EQ(text(), rec);
  // With no text the copy stays empty, and an empty copy counts as read, so the result is 1 and
  // the record is cleared.
  EXPECT_EQ(editor.SetText(nullptr, 10, -1), 1);  // no text: an empty record
  EXPECT_EQ(editor.m_pEditor->Document().FieldCount(), 0);
}

// A text the editor cannot read leaves an empty record, and the host is told so by the
// result; an empty text empties the record and is no failure.
TEST_F(Api, UnreadableTextLeavesAnEmptyRecordAndSaysSo) {
  create();
  const std::u16string dc = u"<rdf:RDF><rdf:Description><dc:title>T</dc:title></rdf:Description></rdf:RDF>";
  struct Case {
    int32_t format;
    std::u16string text;
    int result;
    int fields;
  } cases[] = {
      {0, dc, 0, 0},
      {0, u"<marc><header>x</heder></marc>", 0, 0},
      {0, u"", 1, 0},
      {0, record(), 1, 3},
      {1, dc, 1, 1},
      {1, record(), 0, 0},
      // Two descriptions, an entity the document declares for itself.
      {1, u"<rdf:RDF><rdf:Description><dc:title>A</dc:title></rdf:Description>"
          u"<rdf:Description><dc:title>B</dc:title></rdf:Description></rdf:RDF>", 0, 0},
      {1, u"<!DOCTYPE rdf:RDF [<!ENTITY t \"Title\">]><rdf:RDF><rdf:Description><dc:title>&t;</dc:title>"
          u"</rdf:Description></rdf:RDF>", 0, 0},
      {1, u"", 1, 0},
  };
  // Each case starts from the three-field record in format 0, so a field count of 0 afterwards
  // shows ReadRecordText cleared the record before its reader failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::toUtf8(c.text));
    editor.SetFormat(0, 0);
    setText(record());  // a record to replace
    editor.SetFormat(c.format, 0);
    // The result is the reader's success or an empty text; a failed read of non-empty text gives
    // 0.
    EXPECT_EQ(editor.SetText(c.text.data(), int32_t(c.text.size()), -1), c.result);
    EXPECT_EQ(editor.m_pEditor->Document().FieldCount(), c.fields);
  }
  editor.SetFormat(1, 0);
  setText(dc);
  EXPECT_NE(text().find(u"<dc:title>T</dc:title>"), std::u16string::npos);
}

// A Dublin Core element name that is no XML name is not added: written, it would make the
// whole text unreadable. MARC tags are attribute values and take any text.
TEST_F(Api, AddFieldRefusesAnElementNameThatIsNoXmlName) {
  create();
  editor.SetFormat(1, 0);
  // In format 1 AddField asks CXmlConverter::IsWritableName first, and each of these names is
  // refused without adding a field.
  for (const char16_t* name : {u"", u"my title", u"a<b", u"a&b", u"1abc", u"dc:"}) {
    EXPECT_EQ(editor.AddField(name, u"v"), 0) << platform::toUtf8(name);
  }
  EXPECT_EQ(editor.AddField(u"dc:title", u"v"), 1);
  EXPECT_EQ(editor.AddField(u"题名", u"w"), 1);
  EXPECT_EQ(editor.m_pEditor->Document().FieldCount(), 2);
  CPenwickA narrow;
  ASSERT_NE(narrow.CreateEditor(&host, 0, 0, 400, 300), 0);
  narrow.SetFormat(1, 0);
  EXPECT_EQ(narrow.AddField("my title", "v"), 0);
  EXPECT_EQ(narrow.AddField("title", "v"), 1);
  editor.SetFormat(0, 0);
  // Format 0 skips the name check, so a name with a space is accepted.
  EXPECT_EQ(editor.AddField(u"my title", u"  x"), 1);
}

TEST_F(Api, SetCursorPosAndTheCaretAcrossSetText) {
  create();
  // With no rows CursorTarget finds no place, and SetCursorPos returns 0 without moving anything.
  EXPECT_EQ(editor.SetCursorPos(0, -1, 0), 0);  // empty record
  setText(record());
  CEditorWnd* w = editor.m_pEditor;
  EXPECT_EQ(editor.SetCursorPos(0, -1, 5), 1);
  EXPECT_EQ(w->caretRow, w->Document().FirstRow());
  EXPECT_EQ(w->caretColumn, 5);
  EXPECT_EQ(editor.SetCursorPos(2, 1, 1), 1);
  EXPECT_EQ(w->CaretPosition().field, 2);
  EXPECT_EQ(w->CaretPosition().subfield, 1);
  EXPECT_EQ(w->CaretPosition().offset, 1);
  // A record of the same shape keeps the caret where it was.
  setText(record());
  EXPECT_EQ(w->CaretPosition().field, 2);
  EXPECT_EQ(w->CaretPosition().subfield, 1);
  EXPECT_EQ(w->CaretPosition().offset, 1);
  // Beyond the last item: the last item.
  CPenwick two;
  ASSERT_NE(two.CreateEditor(&host, 0, 0, 400, 300), 0);
  two.AddField(u"000", LEADER.c_str());
  two.AddField(u"001", u"x");
  // Field 3 does not exist in a two-field record; the caret lands on the first row of field 1, the
  // last one.
  EXPECT_EQ(two.SetCursorPos(3, 0, 0), 1);
  EXPECT_EQ(two.m_pEditor->caretRow, two.m_pEditor->Document().FieldAt(1)->firstRow);
}

TEST_F(Api, GetSelectedTextCutsToCapacity) {
  create();
  editor.AddField(u"000", LEADER.c_str());
  CEditorWnd* w = editor.m_pEditor;
  char16_t buf[16];
  int32_t capacity = 4;
  EXPECT_EQ(editor.GetSelectedText(buf, capacity), 0);
  w->selStartRow = w->selEndRow = w->Document().FirstRow();
  // Columns 12 to 2 of the leader row select the ten units "234nam  22".
  w->selStartColumn = 12;  // the selection is kept from anchor to moving end
  w->selEndColumn = 2;
  // With capacity 4 the text is cut to 3 units by WholeCharacters and a NUL follows, giving "234";
  // capacity itself is left as given.
  EXPECT_EQ(editor.GetSelectedText(buf, capacity), 1);
  EXPECT_EQ(std::u16string(buf), u"234");
  EXPECT_EQ(capacity, 4);
  capacity = 16;
  EXPECT_EQ(editor.GetSelectedText(buf, capacity), 1);
  // Ten units are fewer than 16, so the whole selection comes back uncut.
  EXPECT_EQ(std::u16string(buf), u"234nam  22");
  capacity = 0;
  EXPECT_EQ(editor.GetSelectedText(buf, capacity), 0);
}

TEST_F(Api, FormatPropertyAndFont) {
  create();
  int32_t format = -1, width = -1;
  editor.GetFormat(format, width);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(width, 0);
  // The key before "::=" is matched without regard to case, as the lowercase "defsheet" in ApiA
  // shows.
  editor.SetProperty(u"DEFSHEET::=/x.xml");
  editor.SetProperty(u"tips::=/y.ini");
  CEditorDocument& doc = editor.m_pEditor->Document();
  EXPECT_EQ(doc.FieldDefinitionPath(), u"/x.xml");
  EXPECT_EQ(doc.PropertyIniPath(), u"/y.ini");
  editor.SetFormat(1, 150);
  editor.GetFormat(format, width);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(width, 150);
  EXPECT_EQ(editor.m_pEditor->Layout().tagWidth, 150);
  // Switching to format 1 points the tips file at dctips.ini, whose name with its slash is 11
  // units.
  EXPECT_EQ(doc.PropertyIniPath().substr(doc.PropertyIniPath().size() - 11), u"/dctips.ini");

  LOGFONTW font;
  int32_t colour = -1;
  editor.GetFont(&font, colour);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"宋体");
  EXPECT_EQ(colour, 0);
  LOGFONTW big = font;
  big.lfHeight = -32;
  // SetFont stores the font and colour before it checks for rows, so GetFont reports them even
  // though the call returned 0.
  EXPECT_EQ(editor.SetFont(&big, 0xFF), 0);  // no rows yet; the font is kept all the same
  editor.GetFont(&font, colour);
  EXPECT_EQ(font.lfHeight, -32);
  EXPECT_EQ(colour, 0xFF);
  editor.AddField(u"title", u"T");
  EXPECT_EQ(editor.SetFont(&big, 0xFF), 1);
}

TEST_F(Api, ResizeKeepsTheOldTagWidthForGetFormat) {
  create(402, 302);
  int32_t before = editor.m_pEditor->Layout().tagWidth;
  RECT r{0, 0, 802, 602};  // a client area of 800 x 600
  EXPECT_EQ(editor.MoveWindow(&r), 1);
  int32_t format = 0, width = 0;
  editor.GetFormat(format, width);
  EXPECT_EQ(width, before);
  // The old width survives because OnSize copies the layout's tag width into requestedTagWidth
  // before applying the new geometry; 782 * 7 / 24 is 228.
  EXPECT_EQ(editor.m_pEditor->Layout().tagWidth, 782 * 7 / 24);
  // Showing the window later brings no second size change.
  host.show();
  drain();
  editor.GetFormat(format, width);
  EXPECT_EQ(width, before);
}

TEST_F(Api, NotificationsReachTheParent) {
  create();
  setText(record());
  CEditorWnd* w = editor.m_pEditor;
  CFieldRow* row = w->Document().FieldAt(2)->firstRow;
  received.clear();
  queryAnswer = 0xFFFF00;
  // EDN_QUERY is sent, so the handler runs inside the call and its answer is returned.
  EXPECT_EQ(w->NotifyParent(EDN_QUERY, row, 2), 0xFFFF00);  // sent: answered at once
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, WM_EDITORNOTIFY);
  // The code sits in the high 16 bits and the field in the low 16: 0x110002 is code 17, field 2.
  EXPECT_EQ(received[0].wParam, 0x110002u);
  EXPECT_EQ(received[0].lParam, 0);
  w->NotifyParent(EDN_PRINT, row, 3);
  w->NotifyParent(EDN_CHANGED, row, 3);
  // EDN_PRINT and EDN_CHANGED are posted and reach the host only when the event loop runs.
  EXPECT_EQ(received.size(), 1u);  // posted ones come later
  drain();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[1].wParam, 0x100002u);
  EXPECT_EQ(received[1].lParam, 1);
  // EDN_CHANGED carries no position: code 14 in the high word, field and lParam both 0.
  EXPECT_EQ(received[2].wParam, 0xE0000u);
  EXPECT_EQ(received[2].lParam, 0);
}

TEST_F(Api, PasteMessageNamingTheEditorReplacesTheRecord) {
  create();
  setText(record());
  ui::setClipboardText(ui::qs(u"<marc><header>" + std::u16string(24, u'9') + u"</header></marc>"));
  // A WM_PASTE whose lParam does not name this window is swallowed without touching the record.
  ui::sendMessage(editor.m_pEditor, ui::WM_PASTE, 0, 0);
  EXPECT_EQ(editor.m_pEditor->Document().FieldCount(), 3);
  ui::sendMessage(editor.m_pEditor, ui::WM_PASTE, 0, ui::LPARAM(ui::handleOf(editor.m_pEditor)));
  // The clipboard holds a header-only record, so one field remains and the caret goes to its first
  // row.
  EXPECT_EQ(editor.m_pEditor->Document().FieldCount(), 1);
  EXPECT_EQ(editor.m_pEditor->caretRow, editor.m_pEditor->Document().FirstRow());
}

TEST(ApiOwnership, CopiesShareTheWindowAndOnlyTheCreatorDeletesIt) {
  QWidget host;
  auto* owner = new CPenwick;
  ASSERT_NE(owner->CreateEditor(&host, 0, 0, 400, 300), 0);
  {
    CPenwick copy(*owner);
    CPenwickA other;
    // A copied handle points at the same window rather than a new one.
    EXPECT_EQ(copy.m_pEditor, owner->m_pEditor);
    copy.AddField(u"000", LEADER.c_str());
  }
  // Destroying the copy neither deleted the window nor undid the field added through it.
  EXPECT_EQ(owner->m_pEditor->Document().FieldCount(), 1);  // the copy left it alone
  delete owner;
  EXPECT_TRUE(host.findChildren<CEditorWnd*>().isEmpty());

  // A parent that goes first takes the window with it; the handle then has nothing to delete.
  auto* parent = new QWidget;
  CPenwickA late;
  ASSERT_NE(late.CreateEditor(parent, 0, 0, 400, 300), 0);
  // Qt deletes the child window with its parent, and the window's destructor calls ForgetWindow,
  // so the handle going out of scope later has nothing left to delete.
  delete parent;
}

TEST(ApiA, NarrowInterfaceConvertsWithTheAnsiCodePage) {
  QWidget host;
  CPenwickA editor;
  ASSERT_NE(editor.CreateEditor(&host, 0, 0, 600, 400), 0);
  std::string leader(24, '0');
  editor.AddField("000", leader.c_str());
  // The narrow data carries indicators "10" and a \x1F byte before the subfield code; code page 0
  // converts the Chinese text.
  std::string data = "10" + std::string(1, '\x1F') + "a" + platform::toNarrow(0, u"题名");
  editor.AddField("200", data.c_str());
  std::string big(3000, 'x');
  editor.AddField("300", ("  " + big).c_str());
  CEditorDocument& doc = editor.m_pEditor->Document();
  EXPECT_EQ(doc.FieldAt(1)->data, SF + u"a题名");
  // The two leading spaces are the indicators, held apart from data, so a 1023-unit limit that
  // counts them leaves 1021 data units.
  EXPECT_EQ(doc.FieldAt(2)->data.size(), 1021u);  // data is kept to 1023 units, indicators included

  LOGFONTA font;
  font.lfHeight = -20;
  font.lfWeight = 700;
  std::string face = platform::toNarrow(0, u"楷体");
  std::memcpy(font.lfFaceName, face.c_str(), face.size() + 1);
  editor.SetFont(&font, 0x123456);
  LOGFONTA back;
  int32_t colour = 0;
  editor.GetFont(&back, colour);
  EXPECT_EQ(back.lfHeight, -20);
  EXPECT_EQ(back.lfWeight, 700);
  EXPECT_EQ(std::string(back.lfFaceName), face);
  EXPECT_EQ(colour, 0x123456);

  // A face name without its terminator is read to the 32 bytes the structure holds.
  std::memset(font.lfFaceName, 'F', sizeof font.lfFaceName);
  editor.SetFont(&font, 0);
  editor.GetFont(&back, colour);
  // The window overwrites the last face unit with a terminator, so 32 unterminated bytes come back
  // as 31.
  EXPECT_EQ(std::string(back.lfFaceName), std::string(31, 'F'));

  editor.SetProperty("defsheet::=/d.xml");
  EXPECT_EQ(doc.FieldDefinitionPath(), u"/d.xml");
}

}  // namespace
