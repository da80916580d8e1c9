// What every workbook a spreadsheet reader hands back must be, whatever the bytes it read:
// each sheet's rows in order, each place once, no cell without text; and each row's XML,
// read back into cells under the same scheme, gives the same XML. A workbook read is also
// written as the component writes one and read again: every cell comes back with its text (a
// number within the 16 digits the writer keeps, a text within the 32,767 characters a cell
// holds), or the writer says it failed.
#pragma once

#include <platform/text.h>
#include <row_xml.h>
#include <scheme.h>
#include <workbook.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sheet_fuzz {

inline void checkWorkbook(const sheetrix::Workbook& book) {
  for (const sheetrix::Sheet& sheet : book.sheets)
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      const sheetrix::Row& row = sheet.rows[r];
      if (row.cells.empty() || (r && sheet.rows[r - 1].index >= row.index)) std::abort();
      for (size_t c = 0; c < row.cells.size(); ++c)
        if (row.cells[c].text.empty() || (c && row.cells[c - 1].col >= row.cells[c].col)) std::abort();
    }
  if (book.sheets.empty() || book.sheets.front().rows.empty()) return;
  const auto& rows = book.sheets.front().rows;
  sheetrix::Scheme scheme = sheetrix::Scheme::guess(rows.front());
  for (size_t r = 0; r < rows.size() && r < 200; ++r) {
    std::u16string xml = sheetrix::rowXml(rows[r], scheme);
    std::optional<sheetrix::Row> back = sheetrix::rowFromXml(xml, scheme);
    if (!back || sheetrix::rowXml(*back, scheme) != xml) std::abort();
  }
}

/// The input as a file of its own, for readers that take a path; -1 when none can be made.
inline int inputFile(const uint8_t* data, size_t size) {
  int fd = memfd_create("sheet", 0);
  if (fd < 0) return -1;
  if (size && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return -1;
  }
  return fd;
}

inline std::string fdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A folder of the process's own for the workbooks written, removed when it ends.
struct WorkFolder {
  std::string path;
  WorkFolder() {
    char name[] = "/tmp/sheet_fuzz-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~WorkFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

inline const std::string& workFolder() {
  static const WorkFolder folder;
  return folder.path;
}

inline size_t cellCount(const sheetrix::Workbook& book) {
  size_t n = 0;
  for (const auto& sheet : book.sheets)
    for (const auto& row : sheet.rows) n += row.cells.size();
  return n;
}

inline bool sameCell(const sheetrix::Cell& a, const sheetrix::Cell& b) {
  if (a.col != b.col) return false;
  if (a.isNumber) return b.isNumber && std::fabs(a.number - b.number) <= 1e-15 * std::fabs(a.number);
  // Cut where a cell ends, counted in characters.
  std::u16string wide = platform::fromUtf8(a.text);
  return b.text == (wide.size() > 32767 ? platform::toUtf8(wide.substr(0, 32767)) : a.text);
}

inline void writeAndReadBack(const sheetrix::Workbook& book) {
  if (workFolder().empty() || cellCount(book) > 10000) return;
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

}  // namespace sheet_fuzz
