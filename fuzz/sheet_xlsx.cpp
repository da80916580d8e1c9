// The spreadsheet component's .xlsx reader over any bytes. A workbook it reads is written as
// the component writes one and read again: every cell comes back with its text (a number
// within the 16 digits the writer keeps, a text within the 32,767 characters a cell holds),
// or the writer says it failed.
#include "sheet_checks.h"

#include <platform/text.h>

#include <cmath>
#include <filesystem>

namespace {

// A folder of the process's own for the workbooks written, removed when it ends.
struct WorkFolder {
  std::string path;
  WorkFolder() {
    char name[] = "/tmp/sheet_xlsx-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~WorkFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

const std::string& workFolder() {
  static const WorkFolder folder;
  return folder.path;
}

size_t cellCount(const sheetrix::Workbook& book) {
  size_t n = 0;
  for (const auto& sheet : book.sheets)
    for (const auto& row : sheet.rows) n += row.cells.size();
  return n;
}

bool sameCell(const sheetrix::Cell& a, const sheetrix::Cell& b) {
  if (a.col != b.col) return false;
  if (a.isNumber) return b.isNumber && std::fabs(a.number - b.number) <= 1e-15 * std::fabs(a.number);
  // Cut where a cell ends, counted in characters.
  std::u16string wide = platform::fromUtf8(a.text);
  return b.text == (wide.size() > 32767 ? platform::toUtf8(wide.substr(0, 32767)) : a.text);
}

void writeAndReadBack(const sheetrix::Workbook& book) {
  if (workFolder().empty()) return;
  const std::string path = workFolder() + "/back.xlsx";
  if (!sheetrix::writeXlsx(path, book)) return;
  sheetrix::Workbook back;
  if (!sheetrix::readXlsx(path, back) || back.sheets.size() != book.sheets.size()) std::abort();
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    const auto& a = book.sheets[s].rows;
    const auto& b = back.sheets[s].rows;
    if (a.size() != b.size()) std::abort();
    for (size_t r = 0; r < a.size(); ++r) {
      if (a[r].index != b[r].index || a[r].cells.size() != b[r].cells.size()) std::abort();
      for (size_t c = 0; c < a[r].cells.size(); ++c)
        if (!sameCell(a[r].cells[c], b[r].cells[c])) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = sheet_fuzz::inputFile(data, size);
  if (fd < 0) return 0;
  sheetrix::Workbook book;
  bool read = sheetrix::readXlsx(sheet_fuzz::fdPath(fd), book);
  close(fd);
  if (!read) return 0;
  sheet_fuzz::checkWorkbook(book);
  if (cellCount(book) <= 10000) writeAndReadBack(book);
  return 0;
}
