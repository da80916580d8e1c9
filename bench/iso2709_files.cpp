// bench-libs: Loomkit
// Reading and counting the records of a GBK ISO 2709 file of 100,000 records with
// CMarcFile::ReadFromIso2709, beside yaz-marcdump -n parsing the same file in the same run.
#include "catalogue_records.h"

#include <loomkit/MarcFile.h>
#include <qorvel_testing/testing.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;

struct GbkFile {
  qtest::TempDir dir;
  std::string path;
  GbkFile() {
    path = (dir / "records.mrc").string();
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= kRecords; ++i) out << bench::gbkRecord(i);
  }
};

GbkFile& file() {
  static GbkFile f;
  return f;
}

void ReadAndCount(benchmark::State& state) {
  const std::string& path = file().path;  // made before the timing starts
  std::vector<char16_t> buffer(128000);
  int64_t total = 0;
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    CMarcFile reader;
    int count = 0;
    while (reader.ReadFromIso2709(buffer.data(), int32_t(buffer.size()), fd) >= 0) ++count;
    ::close(fd);
    if (count != kRecords) state.SkipWithError("wrong record count");
    total += count;
  }
  state.counters["records/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadAndCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void YazMarcdumpCount(benchmark::State& state) {
  // Once, untimed: yaz-marcdump finds every record of the file (-p prints one line each).
  std::string seen;
  qtest::run("yaz-marcdump -n -p '" + file().path + "' 2>&1 | grep -c '^<!-- Record '", &seen);
  if (std::stoi("0" + seen) != kRecords) state.SkipWithError("yaz-marcdump does not see every record");
  const std::string command = "yaz-marcdump -n '" + file().path + "' > /dev/null 2>&1";
  int64_t total = 0;
  for (auto _ : state) {
    if (qtest::run(command) != 0) state.SkipWithError("yaz-marcdump failed");
    total += kRecords;
  }
  state.counters["records/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(YazMarcdumpCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
