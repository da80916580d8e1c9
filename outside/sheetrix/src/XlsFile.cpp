// CXlsFile: opening, reading, writing and saving a spreadsheet file.
#include "XlsFile.h"

#include "SchemeDlg.h"

#include <platform/text.h>
#include <ui/modal.h>
#include <ui/translations.h>

#include <QApplication>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace sheetrix {
namespace {

bool endsWithNoCase(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         platform::equalsNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
}

bool isTextName(const std::string& path) {
  return endsWithNoCase(path, ".csv") || endsWithNoCase(path, ".tsv") || endsWithNoCase(path, ".txt");
}

bool readWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads any file the component knows, by its first bytes.
bool readBook(const std::string& path, Workbook& book) {
  std::string bytes;
  if (!readWhole(path, bytes)) return false;
  if (bytes.starts_with("PK\x03\x04")) {
    // An OpenDocument package names its type in its first, stored member "mimetype".
    bool ods = bytes.size() > 38 + 46 && bytes.compare(30, 8, "mimetype") == 0 &&
               bytes.compare(38, 46, "application/vnd.oasis.opendocument.spreadsheet") == 0;
    return ods ? readOds(path, book) : readXlsx(path, book);
  }
  if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return readXls(path, book);
  char delimiter = endsWithNoCase(path, ".tsv") ? '\t' : endsWithNoCase(path, ".csv") ? ',' : 0;
  return readDelimited(bytes, delimiter, book);
}

// A file that is there but cannot be read (damaged, encrypted, not readable, a folder) is
// refused with -1, which every caller takes as "stop without a message of its own": so the
// user learns here why nothing happens. Without a running Qt application nobody is told.
int32_t refuse(const std::string& path) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    ui::messageBox(QApplication::activeWindow(),
                   QStringLiteral("无法读取表格文件“%1”，它可能已经损坏、加密，或者没有读取权限!")
                       .arg(QString::fromStdString(path)),
                   QStringLiteral("Sheetrix"), ui::Icon::Warning);
  return -1;
}

}  // namespace

CXlsFile::~CXlsFile() { Close(); }

int32_t CXlsFile::Open(const std::u16string& path) {
  Close();
  std::string p = platform::toUtf8(path);
  if (p.empty()) return -1;
  struct stat st;
  if (stat(p.c_str(), &st) != 0) {
    if (errno != ENOENT) return refuse(p);
    // A new file: nothing to read, rows written are saved at Close.
    book_ = Workbook();
    book_.kind = isTextName(p) ? FileKind::Delimited : FileKind::Xlsx;
    if (endsWithNoCase(p, ".tsv")) book_.text.delimiter = '\t';
    book_.sheets.assign(1, Sheet{"Sheet1", {}});
  } else {
    Workbook book;
    if (!S_ISREG(st.st_mode) || !readBook(p, book)) return refuse(p);
    if (book.sheets.empty()) book.sheets.assign(1, Sheet{"Sheet1", {}});
    book_ = std::move(book);
  }
  path_ = std::move(p);
  open_ = true;
  dirty_ = false;
  next_ = 0;
  return int32_t(std::min<size_t>(rows().size(), INT32_MAX));
}

int32_t CXlsFile::Close() {
  bool ok = true;
  if (open_ && dirty_)
    ok = book_.kind == FileKind::Delimited ? writeDelimited(path_, book_) : writeXlsx(path_, book_);
  open_ = dirty_ = false;
  path_.clear();
  book_ = Workbook();
  next_ = 0;
  return ok ? 1 : 0;
}

int32_t CXlsFile::Configure() {
  // The dialog needs a running Qt application; a program without one keeps its scheme.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  std::vector<Row> sample;
  for (size_t i = 0; open_ && i < rows().size() && i < 2; ++i) sample.push_back(rows()[i]);
  ui::loadQtTranslations();
  CXlsSchemeDlg dlg(scheme_, sample, QApplication::activeWindow());
  if (dlg.exec() != ui::IDOK) return 0;
  scheme_ = dlg.scheme();
  return 1;
}

int32_t CXlsFile::WriteRow(const std::u16string& text) {
  if (!open_) return 0;
  std::optional<Row> row = rowFromXml(text, scheme_);
  if (!row) return 0;
  // A new sheet read back with the same scheme needs its caption row: the fields' labels.
  if (scheme_.header && rows().empty()) {
    Row captions;
    for (const auto& [col, target] : scheme_.columns) captions.cells.push_back(Cell{size_t(col), target.label()});
    if (!captions.cells.empty()) rows().push_back(std::move(captions));
  }
  // Right below the last row that holds text.
  row->index = rows().empty() ? 0 : rows().back().index + 1;
  if (!row->cells.empty()) rows().push_back(std::move(*row));
  dirty_ = true;
  return 1;
}

std::u16string CXlsFile::ReadRow() {
  if (!open_) return u"";
  size_t at = next_ + (scheme_.header ? 1 : 0);
  if (at >= rows().size()) return u"";
  ++next_;
  return rowXml(rows()[at], scheme_);
}

int32_t CXlsFile::HasHeaderRow() { return scheme_.header ? 1 : 0; }

int32_t CXlsFile::SetScheme(const std::u16string& text) {
  std::string t = platform::toUtf8(text);
  bool blank = t.find_first_not_of(" \t") == std::string::npos;
  scheme_ = blank ? Scheme::guess(open_ && !rows().empty() ? rows().front() : Row()) : Scheme::parse(t);
  return 1;
}

std::u16string CXlsFile::GetScheme() { return platform::fromUtf8(scheme_.text()); }

}  // namespace sheetrix
