// Helpers of the workbook model shared by the readers and writers.
#include "workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sheetrix {

void SheetBuilder::put(size_t row, Cell cell) {
  if (cell.text.empty()) return;
  std::vector<Row>& rows = sheet_.rows;
  if (rows.empty() || row != rows.back().index) {
    if (!rows.empty() && row < rows.back().index) ordered_ = false;
    rows.push_back(Row{row, {}});
  }
  std::vector<Cell>& cells = rows.back().cells;
  if (!cells.empty() && cell.col <= cells.back().col) ordered_ = false;
  cells.push_back(std::move(cell));
}

const Cell* SheetBuilder::find(size_t row, size_t col) const {
  const std::vector<Row>& rows = sheet_.rows;
  // The last value given for the place: search from the back.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    if (r->index != row) {
      if (ordered_ && r->index < row) return nullptr;
      continue;
    }
    for (auto c = r->cells.rbegin(); c != r->cells.rend(); ++c)
      if (c->col == col) return &*c;
    if (ordered_) return nullptr;
  }
  return nullptr;
}

void SheetBuilder::finish() {
  if (ordered_) return;
  std::vector<Row>& rows = sheet_.rows;
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
  std::vector<Row> merged;
  for (Row& r : rows) {
    if (!merged.empty() && merged.back().index == r.index) {
      std::move(r.cells.begin(), r.cells.end(), std::back_inserter(merged.back().cells));
      continue;
    }
    merged.push_back(std::move(r));
  }
  for (Row& r : merged) {
    std::vector<Cell>& cells = r.cells;
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.col < b.col; });
    // Of the cells given for one place the last one stays.
    std::vector<Cell> kept;
    for (Cell& c : cells) {
      if (!kept.empty() && kept.back().col == c.col) kept.back() = std::move(c);
      else kept.push_back(std::move(c));
    }
    cells = std::move(kept);
  }
  rows = std::move(merged);
  ordered_ = true;
}

std::string numberText(double value) {
  char buf[64];
  std::to_chars_result r;
  // Whole numbers up to 2^53 are exact in a double: print them without exponent or fraction.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
  else
    r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace sheetrix
