// What the component's tests share: the component, registered into a temporary registry and
// created by ProgID as the suite's programs create it, and a temporary folder for files.
#pragma once

#include <com/drivers/XlsFileDriver.h>
#include <qorvel_testing/testing.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sheetrix_testing {

namespace fs = std::filesystem;

inline std::u16string w(const fs::path& p) { return p.u16string(); }

/// \brief Writes a legacy .xls workbook of one sheet through Debian's python3-xlwt: `writes`
/// are Python lines that write into the sheet `ws`; false when python failed.
inline bool writeXlsThroughXlwt(const fs::path& p, const std::string& writes) {
  qtest::writeFile(p.string() + ".py",
                   "import sys, xlwt\nwb = xlwt.Workbook(encoding='utf-8')\nws = wb.add_sheet('Sheet1')\n" + writes +
                       "wb.save(sys.argv[1])\n");
  return qtest::run("/usr/bin/python3 '" + p.string() + ".py' '" + p.string() + "'") == 0;
}

class XlsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qtest::run(std::string(QORVEL_REGSVR) + " " + QORVEL_SERVERS), 0);
    ASSERT_TRUE(xls.CreateDispatch(u"Sheetrix.XlsFile"));
  }
  // Opens a file and reads every row under `scheme` ("" the guessed one).
  std::vector<std::u16string> readAll(const fs::path& p, int32_t expectedCount, std::u16string_view scheme = u"") {
    EXPECT_EQ(xls.Open(w(p)), expectedCount);
    xls.SetScheme(std::u16string(scheme));
    std::vector<std::u16string> rows;
    for (std::u16string r = xls.ReadRow(); !r.empty(); r = xls.ReadRow()) rows.push_back(r);
    return rows;
  }

  qtest::TempHome home;
  qtest::TempDir dir;
  CXlsFileDriver xls;
};

}  // namespace sheetrix_testing
