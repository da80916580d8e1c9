// CElementDlg: the choice lists, the qualifier flags and the qualifier string built at OK.
#include "element_dlg.h"

#include "field_item.h"
#include "help_browser.h"
#include "whole_characters.h"
#include "xml_converter.h"

#include <platform/profile.h>
#include <platform/text.h>
#include <ui/modal.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

using penwick::u16;
using penwick::u16v;

QComboBox* addChoiceBox(QComboBox* box) {
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(12);
  return box;
}

// The lists keep their entries sorted without regard to case, as a sorted combo box does.
void addSorted(QComboBox* box, const QString& text) {
  int at = 0;
  while (at < box->count() && box->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
  box->insertItem(at, text);
}

void fillList(QComboBox* box, const u16& file, u16v section) {
  box->clear();
  for (const u16& entry : platform::profileList(file, section, 256)) addSorted(box, ui::qs(entry));
  // A list filled anew has no selection (Qt would select the first entry inserted).
  box->setCurrentIndex(-1);
}

// The first entry that begins with prefix, case-insensitive (the combo box's own search).
int findPrefix(const QComboBox* box, const QString& prefix) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
  return -1;
}

// Shows a stored value as it is: the entry that is exactly the value when the list has one,
// else the value as typed text. An entry that only begins with it ("zha" for "zh") is not
// taken: OK without a change gives the value back unchanged.
void showValue(QComboBox* box, const u16& value) {
  int at = value.empty() ? -1 : box->findText(ui::qs(value), Qt::MatchExactly | Qt::MatchCaseSensitive);
  box->setCurrentIndex(at);
  if (at < 0) box->setEditText(ui::qs(value));
}

// An empty entry, selected: sorted, it stands first.
void selectEmptyEntry(QComboBox* box) {
  addSorted(box, QString());
  box->setCurrentIndex(findPrefix(box, QString()));
}

u16 text(const QComboBox* box) { return ui::toU16(box->currentText()); }

}  // namespace

bool penwick::FindQualifier(u16v data, u16v name, u16& value) {
  u16 mark = u16(1, kEsc) + u16(name) + u"::=";
  size_t at = data.find(mark);
  value.clear();
  if (at == u16v::npos) return false;
  size_t start = at + mark.size();
  size_t end = data.find(kEsc, start);
  value = u16(data.substr(start, end == u16v::npos ? u16v::npos : end - start));
  return true;
}

CElementDlg::CElementDlg(QWidget* parent, std::u16string_view hostFolder)
    : ui::Dialog(IDD, parent),
      langIniPath(penwick::HostFile(hostFolder, "lang.ini")) {
  setWindowTitle(QStringLiteral("DC元素及其属性输入模板"));
  setDialogSize(286, 107);
  addStatic(QStringLiteral("元素名 Element:"), 7, 9, 70, 9);
  elementBox_ = addChoiceBox(add<QComboBox>(IDC_ELEMENT, 80, 7, 140, 14));
  addStatic(QStringLiteral("子元素 Type:"), 7, 26, 70, 9);
  typeBox_ = addChoiceBox(add<QComboBox>(IDC_TYPE, 80, 24, 140, 14));
  addStatic(QStringLiteral("值修饰词 Scheme:"), 7, 43, 70, 9);
  schemeBox_ = addChoiceBox(add<QComboBox>(IDC_SCHEME, 80, 41, 140, 14));
  auto* line = addStatic(QString(), 7, 61, 272, 1);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  addStatic(QStringLiteral("语种代码 Lang:"), 7, 70, 70, 9);
  langBox_ = addChoiceBox(add<QComboBox>(IDC_LANG, 80, 68, 80, 14));
  addStatic(QStringLiteral("MARC字段 MarcID:"), 7, 88, 70, 9);
  tagEdit_ = add<QLineEdit>(IDC_MARC_TAG, 80, 86, 30, 14);
  addStatic(QStringLiteral("$"), 113, 88, 6, 9);
  codeEdit_ = add<QLineEdit>(IDC_MARC_CODE, 121, 86, 16, 14);
  addButton(ui::IDOK, QStringLiteral("确定"), 229, 7, 50, 14, true);
  addButton(ui::IDCANCEL, QStringLiteral("放弃"), 229, 24, 50, 14);

  // activated: the user's own pick, by mouse or keys, never a selection set by the code.
  connect(elementBox_, &QComboBox::activated, this, [this] { FillTypeList(); });
  connect(typeBox_, &QComboBox::activated, this, [this] {
    FillSchemeList();
    writeType = 1;
  });
  connect(schemeBox_, &QComboBox::activated, this, [this] { writeScheme = 1; });
  connect(langBox_, &QComboBox::activated, this, [this] { writeLang = 1; });
  connect(tagEdit_, &QLineEdit::textChanged, this, [this] { OnTagChanged(); });
  connect(codeEdit_, &QLineEdit::textChanged, this, [this] { OnCodeChanged(); });
  penwick::KeepWholeCharacters(*this);
}

void CElementDlg::onInitDialog() {
  initialising = 1;
  if (elementName.empty()) setWindowTitle(QStringLiteral("插入新的DC元素"));
  tagEdit_->setMaxLength(3);
  codeEdit_->setMaxLength(1);

  fillList(elementBox_, propertyIniPath, u"Elements");
  if (!elementName.empty()) showValue(elementBox_, elementName);
  else elementBox_->setCurrentIndex(elementBox_->count() > 0 ? 0 : -1);

  writeType = writeScheme = 0;
  FillTypeList();

  fillList(langBox_, langIniPath, u"Langs");
  u16 value;
  if (penwick::FindQualifier(elementData, u"Lang", value)) {
    showValue(langBox_, value);
    writeLang = 1;
  } else {
    selectEmptyEntry(langBox_);
    writeLang = 0;
  }

  storedMarcID_.reset();
  if (penwick::FindQualifier(elementData, u"MarcID", value)) {
    size_t dollar = value.find(u'$');
    const QString tag = ui::qs(value.substr(0, dollar));
    const QString code = dollar == u16::npos ? QString() : ui::qs(value.substr(dollar + 1));
    // A stored value longer than the limits is shown whole, not cut.
    tagEdit_->setMaxLength(std::max(3, int(tag.size())));
    codeEdit_->setMaxLength(std::max(1, int(code.size())));
    tagEdit_->setText(tag);
    codeEdit_->setText(code);
    storedMarcID_ = StoredMarcID{value, tag, code};
    writeMarcID = 1;
  } else {
    writeMarcID = 0;
  }
  initialising = 0;
}

void CElementDlg::FillTypeList() {
  u16 element = text(elementBox_);
  fillList(typeBox_, propertyIniPath, platform::format(u"%s.Type", element.c_str()));
  if (initialising) {
    u16 type;
    if (penwick::FindQualifier(elementData, u"Type", type)) {
      showValue(typeBox_, type);
      writeType = 1;
    } else {
      selectEmptyEntry(typeBox_);
    }
    // Filled in either case: a stored Scheme of an element without a Type must be shown
    // (and so kept at OK) too.
    FillSchemeList();
  } else if (typeBox_->count() == 0) {
    schemeBox_->clear();
  } else {
    FillSchemeList();
  }
}

void CElementDlg::FillSchemeList() {
  u16 element = text(elementBox_);
  // No Type, or the empty Type entry: the choices that do not depend on a Type.
  u16 type = typeBox_->currentIndex() < 0 ? u16() : ui::toU16(typeBox_->itemText(typeBox_->currentIndex()));
  u16 section = type.empty() ? platform::format(u"%s.Scheme", element.c_str())
                             : platform::format(u"%s.%s.Scheme", element.c_str(), type.c_str());
  fillList(schemeBox_, propertyIniPath, section);
  if (initialising) {
    u16 scheme;
    if (penwick::FindQualifier(elementData, u"Scheme", scheme)) {
      showValue(schemeBox_, scheme);
      writeScheme = 1;
    } else {
      schemeBox_->setCurrentIndex(schemeBox_->count() > 0 ? 0 : -1);
      writeScheme = 0;
    }
  }
}

void CElementDlg::OnTagChanged() {
  if (tagEdit_->text().size() > 2) {
    codeEdit_->setFocus();
    codeEdit_->selectAll();
  }
  writeMarcID = 1;
}

void CElementDlg::OnCodeChanged() {
  if (!codeEdit_->text().isEmpty()) {
    tagEdit_->setFocus();
    tagEdit_->selectAll();
  }
  writeMarcID = 1;
}

bool penwick::IsElementName(u16v name) { return CXmlConverter::IsWritableName(name); }

u16 penwick::OtherQualifiers(u16v data) {
  u16 out;
  for (size_t esc = data.find(kEsc); esc != u16v::npos;) {
    const size_t next = data.find(kEsc, esc + 1);
    const u16v segment = data.substr(esc, next == u16v::npos ? u16v::npos : next - esc);
    bool dialogs = false;
    for (u16v name : {u16v(u"Type"), u16v(u"Scheme"), u16v(u"Lang"), u16v(u"MarcID")})
      dialogs = dialogs || segment.substr(1, name.size() + 3) == u16(name) + u"::=";
    if (!dialogs) out += segment;
    esc = next;
  }
  return out;
}

void CElementDlg::onOK() {
  const u16 name = text(elementBox_);
  if (!penwick::IsElementName(name)) {
    // Written as it stands, the name would make the whole record unreadable.
    ui::messageBox(this, ui::qs(platform::format(u"元素名“%s”不是合法的XML名称，请重新输入", name.c_str())),
                   windowTitle(), ui::Icon::Warning);
    elementBox_->setFocus();
    if (QLineEdit* edit = elementBox_->lineEdit()) edit->selectAll();
    return;
  }
  elementName = name;
  u16 q;
  const u16 esc(1, penwick::kEsc);
  if (writeType) q += esc + u"Type::=" + text(typeBox_);
  if (writeScheme) q += esc + u"Scheme::=" + text(schemeBox_);
  if (writeLang) q += esc + u"Lang::=" + text(langBox_);
  if (writeMarcID) {
    const QString tagText = tagEdit_->text(), codeText = codeEdit_->text();
    u16 tag = ui::toU16(tagText);
    u16 code = ui::toU16(codeText);
    // A stored MarcID the user left as it was goes back as it was, whatever its form.
    if (storedMarcID_ && storedMarcID_->tag == tagText && storedMarcID_->code == codeText)
      q += esc + u"MarcID::=" + storedMarcID_->value;
    else if (tag.size() > 2)
      q += esc + u"MarcID::=" + tag + (code.empty() ? u16() : u"$" + code);
  }
  elementData = q;
  endDialog(ui::IDOK);
}
