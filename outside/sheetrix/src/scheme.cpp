// Scheme text: reading, writing and guessing from a caption row.
#include "scheme.h"

namespace sheetrix {
namespace {

// Only spaces and tabs are dropped, so a caption ending in a line break or carriage return keeps
// it and then fails parseField.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// The tag is the first three digits; an optional "$" and the blanks around it may follow, then
// exactly one letter or digit, kept lower case. Example: " 200 $A " gives tag "200", code 'a',
// label "200a". A bare "200" is refused, while "001" stands with code 0.
std::optional<FieldTarget> parseField(std::string_view text) {
  text = trim(text);
  if (text.size() < 3 || !isDigit(text[0]) || !isDigit(text[1]) || !isDigit(text[2])) return std::nullopt;
  FieldTarget t{std::string(text.substr(0, 3)), 0};
  std::string_view rest = trim(text.substr(3));
  if (!rest.empty() && rest.front() == '$') rest = trim(rest.substr(1));
  // Only the control fields 001-009 stand without a subfield code.
  if (rest.empty()) return t.tag.starts_with("00") ? std::optional(t) : std::nullopt;
  if (rest.size() != 1 || !(isDigit(rest[0]) || isAsciiLetter(rest[0]))) return std::nullopt;
  t.code = lower(rest[0]);
  return t;
}

std::string columnName(size_t index) {
  std::string s;
  // Letters are built from the right in base 26 with no zero digit, so the loop starts from index
  // + 1. Example: index 27 gives n = 28: first 'B', then n = 1 gives 'A', making "AB".
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
  return s;
}

// More than three letters are refused before the sum can grow. "XFD" sums to 16384, equal to
// kMaxSchemeColumns, and returns 16383; "XFE" sums to 16385 and returns -1.
int columnIndex(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return -1;
  int n = 0;
  for (char c : letters) {
    if (!isAsciiLetter(c)) return -1;
    n = n * 26 + (lower(c) - 'a' + 1);
  }
  return n <= int(kMaxSchemeColumns) ? n - 1 : -1;
}

std::string Scheme::text() const {
  std::string s = header ? "header=1" : "header=0";
  for (const auto& [col, target] : columns) s += ";" + columnName(col) + "=" + target.label();
  return s;
}

Scheme Scheme::parse(std::string_view text) {
  Scheme scheme;
  // Entries are read left to right, so a later entry for the same column replaces an earlier one.
  // A header value counts only when it is exactly "1".
  while (!text.empty()) {
    size_t end = text.find(';');
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(entry.substr(0, eq));
    std::string_view value = trim(entry.substr(eq + 1));
    if (equalsNoCase(name, "header")) {
      scheme.header = value == "1";
      continue;
    }
    int col = columnIndex(name);
    if (col < 0) continue;
    if (auto target = parseField(value)) scheme.columns[col] = *target;
  }
  return scheme;
}

Scheme Scheme::guess(const Row& firstRow) {
  Scheme scheme;
  // Cells past the last schemable column are skipped, which also keeps the int cast in range.
  for (const Cell& cell : firstRow.cells)
    if (cell.col < kMaxSchemeColumns)
      if (auto target = parseField(cell.text)) scheme.columns[int(cell.col)] = *target;
  // The first row counts as captions only when at least one of its cells reads as a field.
  scheme.header = !scheme.columns.empty();
  return scheme;
}

}  // namespace sheetrix
