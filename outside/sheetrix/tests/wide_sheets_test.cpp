// Rows with far-right cells and very wide lines cost what they hold: a workbook with one value
// in column XFD on every row, a legacy workbook whose last cell stands at IV65536, and a text
// file whose first line holds 100,000 delimiters are opened and read whole in a child process
// whose memory and processor time are limited.
#include "xls_fixture.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/resource.h>

namespace {

using namespace sheetrix_testing;

// In a child process: its address space may grow by `bytes` beyond what it holds now, and it
// may use `seconds` of processor time.
void limitGrowth(uint64_t bytes, rlim_t seconds) {
  std::ifstream status("/proc/self/status");
  uint64_t kb = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) kb = std::stoull(line.substr(7));
  struct rlimit memory{rlim_t(kb * 1024 + bytes), rlim_t(kb * 1024 + bytes)};
  struct rlimit cpu{seconds, seconds};
  setrlimit(RLIMIT_AS, &memory);
  setrlimit(RLIMIT_CPU, &cpu);
}

class WideSheetsTest : public XlsFileTest {
 protected:
  // Opens `p` and reads every row in a limited child: 0 when the count, the first row and
  // the last row are as given.
  int readLimited(const fs::path& p, int32_t count, const std::u16string& first, const std::u16string& last) {
    return qtest::inChildProcess([&] {
      limitGrowth(256u << 20, 60);
      if (xls.Open(w(p)) != count) return 2;
      xls.SetScheme(u"");
      std::u16string row, firstRead, lastRead;
      int32_t read = 0;
      for (; !(row = xls.ReadRow()).empty(); ++read) {
        if (read == 0) firstRead = row;
        lastRead = std::move(row);
      }
      if (read != count - 1) return 3;  // the caption row is not read as data
      return firstRead == first && lastRead == last ? 0 : 4;
    });
  }
};

TEST_F(WideSheetsTest, AValueInColumnXfdOnEveryRow) {
  const int rows = 32000;
  fs::path p = dir / "far_right.xlsx";
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(p.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_string(ws, 0, 0, "200a", nullptr);
  worksheet_write_string(ws, 0, 16383, "备注", nullptr);
  for (int r = 1; r <= rows; ++r) {
    worksheet_write_string(ws, lxw_row_t(r), 0, ("书" + std::to_string(r)).c_str(), nullptr);
    worksheet_write_string(ws, lxw_row_t(r), 16383, "注", nullptr);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  EXPECT_EQ(readLimited(p, rows + 1, u"<row><F200a>书1</F200a><XFD>注</XFD></row>",
                        u"<row><F200a>书32000</F200a><XFD>注</XFD></row>"),
            0);
}

TEST_F(WideSheetsTest, ALegacyWorkbookWithItsLastCellAtIv65536) {
  // Written by Debian's python3-xlwt: a thousand rows, then the sheet's very last cell.
  fs::path p = dir / "far_corner.xls";
  ASSERT_TRUE(writeXlsThroughXlwt(p,
                                  "ws.write(0, 0, '200a')\n"
                                  "ws.write(0, 255, '备注')\n"
                                  "for r in range(1, 1001): ws.write(r, 0, '书%d' % r)\n"
                                  "ws.write(65535, 0, '书末')\n"
                                  "ws.write(65535, 255, '注')\n"));
  EXPECT_EQ(readLimited(p, 1002, u"<row><F200a>书1</F200a></row>", u"<row><F200a>书末</F200a><IV>注</IV></row>"), 0);
}

TEST_F(WideSheetsTest, AFirstLineOfAHundredThousandCommas) {
  const int rows = 20000;
  fs::path p = dir / "wide.csv";
  std::string text = "200a" + std::string(100000, ',') + "备注\r\n";
  for (int r = 1; r <= rows; ++r) text += "书" + std::to_string(r) + "\r\n";
  qtest::writeFile(p, text);
  EXPECT_EQ(readLimited(p, rows + 1, u"<row><F200a>书1</F200a></row>", u"<row><F200a>书20000</F200a></row>"), 0);
}

}  // namespace
