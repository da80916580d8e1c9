// The spreadsheet component's delimited-text reader over any bytes, with the delimiter guessed
// and given: the cells it reads, written back as the component writes the file, read again
// into the same cells.
#include "sheet_checks.h"

namespace {

void readWriteRead(const std::string& bytes, char delimiter) {
  sheetrix::Workbook book;
  if (!sheetrix::readDelimited(bytes, delimiter, book)) std::abort();
  sheet_fuzz::checkWorkbook(book);
  sheetrix::Workbook again;
  if (!sheetrix::readDelimited(sheetrix::delimitedBytes(book), book.text.delimiter, again)) std::abort();
  // Text its own encoding would not bring back whole is written as UTF-8 with a mark.
  if (again.text.encoding != book.text.encoding && again.text.encoding != sheetrix::TextEncoding::Utf8Bom) std::abort();
  const auto& a = book.sheets.front().rows;
  const auto& b = again.sheets.front().rows;
  if (a.size() != b.size()) std::abort();
  for (size_t r = 0; r < a.size(); ++r) {
    if (a[r].index != b[r].index || a[r].cells.size() != b[r].cells.size()) std::abort();
    for (size_t c = 0; c < a[r].cells.size(); ++c)
      if (a[r].cells[c].col != b[r].cells[c].col || a[r].cells[c].text != b[r].cells[c].text) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  readWriteRead(bytes, 0);
  readWriteRead(bytes, '\t');
  return 0;
}
