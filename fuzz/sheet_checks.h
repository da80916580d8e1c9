// What every workbook a spreadsheet reader hands back must be, whatever the bytes it read:
// each sheet's rows in order, each place once, no cell without text; and each row's XML,
// read back into cells under the same scheme, gives the same XML.
#pragma once

#include <row_xml.h>
#include <scheme.h>
#include <workbook.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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

}  // namespace sheet_fuzz
