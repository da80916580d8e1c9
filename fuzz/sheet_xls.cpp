// The spreadsheet component's legacy .xls reader over any bytes: the compound file and the
// records of its workbook stream; a workbook it reads is written and read again
// (sheet_checks.h).
#include "sheet_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = sheet_fuzz::inputFile(data, size);
  if (fd < 0) return 0;
  sheetrix::Workbook book;
  if (sheetrix::readXls(sheet_fuzz::fdPath(fd), book)) {
    sheet_fuzz::checkWorkbook(book);
    sheet_fuzz::writeAndReadBack(book);
  }
  close(fd);
  return 0;
}
