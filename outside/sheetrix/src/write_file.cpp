// Writers: .xlsx through libxlsxwriter, delimited text by hand. Both write a temporary file
// in the target's folder, check that it was written whole and durably, and only then rename
// it over the target, so a failure (a full disk, a file-size limit) leaves the old file.
#include "workbook.h"

#include <platform/codepage.h>
#include <platform/file.h>
#include <platform/text.h>

#include <xlsxwriter.h>

namespace sheetrix {
namespace {

constexpr size_t kMaxCellChars = 32767;  // what a spreadsheet cell holds

// Counts the rows that hold text, sheet by sheet.
std::vector<size_t> filledRows(const std::vector<Sheet>& sheets) {
  std::vector<size_t> counts;
  for (const Sheet& sheet : sheets) {
    size_t n = 0;
    for (const Row& row : sheet.rows) n += row.cells.empty() ? 0 : 1;
    counts.push_back(n);
  }
  return counts;
}

// Whether the workbook written to `tmp` reads back with every sheet and every row: the
// writer can answer success for a workbook whose parts it could not write whole (a temporary
// file of its own cut short by a file-size limit, say), and such a file must never replace
// a good one.
bool readsBackWhole(const std::string& tmp, const std::vector<Sheet>& sheets) {
  Workbook back;
  return readXlsx(tmp, back) && filledRows(back.sheets) == filledRows(sheets);
}

// Cuts UTF-8 text to `max` code points.
std::string cutUtf8(const std::string& s, size_t max) {
  size_t points = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if ((uint8_t(s[i]) & 0xC0) != 0x80 && points++ == max) return s.substr(0, i);
  return s;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A workbook's text stands for a character XML cannot hold as "_x" and four hex digits and
// "_", and every reader takes such a run back to its character. The writer so writes control
// characters, but not U+FFFE and U+FFFF, nor NUL, which ends its text: those are written so
// here; and text that holds such a run itself gets its "_" written as "_x005F_".
std::string escapeCharacterRuns(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 6 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X') && isHex(s[i + 2]) &&
        isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_')
      out += "_x005F";
    if (s[i] == '\0') {
      out += "_x0000_";
      continue;
    }
    if (s.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < s.size() && (s[i + 2] == '\xBE' || s[i + 2] == '\xBF')) {
      out += s[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Writes the workbook into the file `tmp`; false when any part of it failed.
bool writeWorkbook(const std::string& tmp, const Workbook& book) {
  lxw_workbook* wb = workbook_new(tmp.c_str());
  if (!wb) return false;
  bool ok = true;
  std::vector<Sheet> none(1);
  const std::vector<Sheet>& sheets = book.sheets.empty() ? none : book.sheets;
  for (size_t s = 0; ok && s < sheets.size(); ++s) {
    // A name the file format refuses (too long, duplicated, bad characters) gives way to
    // the writer's own numbering.
    std::string name = sheets[s].name;
    if (name.empty() || workbook_validate_sheet_name(wb, name.c_str()) != LXW_NO_ERROR)
      name = "Sheet" + std::to_string(s + 1);
    lxw_worksheet* ws = workbook_add_worksheet(
        wb, workbook_validate_sheet_name(wb, name.c_str()) == LXW_NO_ERROR ? name.c_str() : nullptr);
    if (!ws) {
      ok = false;
      break;
    }
    for (const Row& row : sheets[s].rows) {
      if (!ok) break;
      // Past the last row a workbook holds nothing can stand (only delimited text gets there).
      if (row.index >= LXW_ROW_MAX) {
        ok = false;
        break;
      }
      for (const Cell& cell : row.cells) {
        if (cell.col >= LXW_COL_MAX) break;
        const auto r = lxw_row_t(row.index);
        const auto c = lxw_col_t(cell.col);
        lxw_error e = cell.isNumber ? worksheet_write_number(ws, r, c, cell.number, nullptr)
                                    : worksheet_write_string(
                                          ws, r, c, escapeCharacterRuns(cutUtf8(cell.text, kMaxCellChars)).c_str(),
                                          nullptr);
        if (e != LXW_NO_ERROR) ok = false;
      }
    }
  }
  // The workbook is freed by closing it, whatever went wrong before.
  if (workbook_close(wb) != LXW_NO_ERROR) ok = false;
  return ok && readsBackWhole(tmp, sheets);
}

}  // namespace

bool writeXlsx(const std::string& path, const Workbook& book) {
  // The file is replaced whole, through a temporary file beside it, or not at all.
  return platform::replaceFileWith(path, [&](const std::string& tmp) { return writeWorkbook(tmp, book); });
}

std::string delimitedBytes(const Workbook& book) {
  const char sep = book.text.delimiter;
  std::string text;
  if (!book.sheets.empty()) {
    size_t line = 0;
    for (const Row& row : book.sheets.front().rows) {
      // Lines without text keep their places.
      for (; line < row.index; ++line) text += "\r\n";
      size_t col = 0;
      for (const Cell& cell : row.cells) {
        text.append(cell.col - col, sep);
        col = cell.col;
        const std::string& v = cell.text;
        if (v.find_first_of(std::string("\"\r\n") + sep) == std::string::npos) {
          text += v;
          continue;
        }
        text += '"';
        for (char ch : v) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        text += '"';
      }
      text += "\r\n";
      line = row.index + 1;
    }
  }
  std::string bytes;
  switch (book.text.encoding) {
    case TextEncoding::Utf8:
      bytes = text;
      break;
    case TextEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + text;
    case TextEncoding::Utf16Le: {
      std::u16string wide = platform::fromUtf8(text);
      bytes = "\xFF\xFE";
      for (char16_t ch : wide) {
        bytes += char(ch & 0xFF);
        bytes += char(ch >> 8);
      }
      return bytes;
    }
    case TextEncoding::Gbk:
      bytes = platform::toNarrow(936, platform::fromUtf8(text));
      break;
  }
  // Text the code page cannot hold would turn into "?", and bytes that read as another
  // encoding would come back as other text (a first cell that starts as a byte-order mark once
  // its quotes are gone, GBK bytes that make valid UTF-8): such text is written as UTF-8 with
  // a mark.
  TextEncoding readAs;
  if (delimitedText(bytes, readAs) != text) bytes = "\xEF\xBB\xBF" + text;
  return bytes;
}

bool writeDelimited(const std::string& path, const Workbook& book) {
  // The file is replaced whole, through a temporary file beside it, or not at all.
  return platform::replaceFileContents(path, delimitedBytes(book));
}

}  // namespace sheetrix
