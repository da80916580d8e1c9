// bench-libs: sheetrix_files xlsxwriter
// How long the spreadsheet component takes to read a source and hand out every row as XML
// (what Open and ReadRow do), and how much memory the process has needed at most: a workbook
// of 32,500 rows with one value each, in column B and in column XFD (about 170 KB either way),
// and a text file of 20,000 short lines whose first line holds 100,000 commas beside the same
// lines without it. The far-right and the wide cases should cost what the near ones cost.
#include <row_xml.h>
#include <workbook.h>

#include <qorvel_testing/testing.h>

#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

namespace {

constexpr int kWorkbookRows = 32500;
constexpr int kTextLines = 20000;

qtest::TempDir& folder() {
  static qtest::TempDir dir;
  return dir;
}

std::string workbookWithColumn(int col) {
  std::string path = (folder() / ("column" + std::to_string(col) + ".xlsx")).string();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  for (int r = 0; r < kWorkbookRows; ++r) worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(col), "x", nullptr);
  workbook_close(wb);
  return path;
}

std::string textWithFirstLine(const std::string& first) {
  std::string text = first + "\r\n";
  for (int r = 1; r <= kTextLines; ++r) text += "书" + std::to_string(r) + "\r\n";
  return text;
}

// Hands out every row of the first sheet as XML; the number of characters made.
size_t handOut(const sheetrix::Workbook& book) {
  const auto& rows = book.sheets.front().rows;
  sheetrix::Scheme scheme = sheetrix::Scheme::guess(rows.front());
  size_t chars = 0;
  for (const auto& row : rows) chars += sheetrix::rowXml(row, scheme).size();
  return chars;
}

void peakMemory(benchmark::State& state) {
  struct rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}

void Workbook(benchmark::State& state) {
  const std::string path = workbookWithColumn(int(state.range(0)));
  for (auto _ : state) {
    sheetrix::Workbook book;
    if (!sheetrix::readXlsx(path, book)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(handOut(book));
  }
  state.counters["rows/s"] = benchmark::Counter(double(kWorkbookRows), benchmark::Counter::kIsIterationInvariantRate);
  peakMemory(state);
}

void Text(benchmark::State& state) {
  const std::string bytes = textWithFirstLine(state.range(0) ? "200a" + std::string(100000, ',') + "备注" : "200a");
  for (auto _ : state) {
    sheetrix::Workbook book;
    sheetrix::readDelimited(bytes, ',', book);
    benchmark::DoNotOptimize(handOut(book));
  }
  state.counters["rows/s"] = benchmark::Counter(double(kTextLines), benchmark::Counter::kIsIterationInvariantRate);
  peakMemory(state);
}

BENCHMARK(Workbook)->ArgName("column")->Arg(1)->Arg(16383)->Unit(benchmark::kMillisecond);
BENCHMARK(Text)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
