// Rows to XML and back.
#include "row_xml.h"

#include <platform/text.h>
#include <xml/dom.h>
#include <xml/escape.h>

#include <map>

namespace sheetrix {
namespace {

void appendEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'\t': out += u"&#9;"; break;
      case u'\n': out += u"&#10;"; break;
      case u'\r': out += u"&#13;"; break;
      default:
        // Other control characters have no place in XML; U+0011-U+0016 are the record
        // text's own escapes, which the suite's XML layer carries raw.
        if (c < 0x20 && !xml::isContentEscape(c)) break;
        out += c;
    }
  }
}

void appendColumn(std::u16string& out, const std::string& name, std::u16string_view text) {
  std::u16string n = platform::fromUtf8(name);
  if (text.empty()) {
    out += u"<" + n + u"/>";
    return;
  }
  out += u"<" + n + u">";
  out += text;
  out += u"</" + n + u">";
}

// The column that rowXml's letters name ("A" ... "XFD" and on, for wider delimited text).
std::optional<size_t> columnOfLetters(std::string_view name) {
  if (name.empty() || name.size() > 7) return std::nullopt;
  size_t n = 0;
  for (char c : name) {
    if (c < 'A' || c > 'Z') return std::nullopt;
    n = n * 26 + size_t(c - 'A' + 1);
  }
  return n - 1;
}

}  // namespace

std::u16string rowXml(const Row& row, const Scheme& scheme) {
  std::u16string out = u"<row>";
  auto mapped = scheme.columns.begin();
  auto cell = row.cells.begin();
  while (mapped != scheme.columns.end() || cell != row.cells.end()) {
    const bool mappedFirst =
        mapped != scheme.columns.end() && (cell == row.cells.end() || size_t(mapped->first) <= cell->col);
    const size_t col = mappedFirst ? size_t(mapped->first) : cell->col;
    std::u16string text;
    if (cell != row.cells.end() && cell->col == col) {
      appendEscaped(text, platform::fromUtf8(cell->text));
      ++cell;
    }
    // A cell of nothing XML can carry is no cell here.
    if (mappedFirst) appendColumn(out, "F" + mapped++->second.label(), text);
    else if (!text.empty()) appendColumn(out, columnName(col), text);
  }
  return out + u"</row>";
}

std::optional<Row> rowFromXml(std::u16string_view text, const Scheme& scheme) {
  xml::Document doc = xml::Document::create();
  // A cell of blanks alone stays a cell.
  doc.setExactText(true);
  if (!doc.loadXml(text)) return std::nullopt;
  xml::Node root = doc.documentElement();
  if (!root) return std::nullopt;
  std::multimap<std::string, size_t> byLabel;  // the columns of each field, in column order
  for (const auto& [col, target] : scheme.columns) byLabel.emplace(target.label(), size_t(col));
  std::map<size_t, std::string> cells;
  size_t next = 0;
  for (xml::Node n = root.firstChild(); n; n = n.nextSibling()) {
    if (n.type() != xml::NodeType::Element) continue;
    const std::string name = platform::toUtf8(n.name());
    std::optional<size_t> col = columnOfLetters(name);
    if (!col && name.starts_with("F")) {
      auto [first, last] = byLabel.equal_range(name.substr(1));
      for (auto it = first; it != last && !col; ++it)
        if (it->second >= next) col = it->second;
    }
    const size_t at = col.value_or(next);
    next = at + 1;
    std::string value = platform::toUtf8(n.text());
    if (!value.empty()) cells[at] = std::move(value);
  }
  Row row;
  for (auto& [col, value] : cells) row.cells.push_back(Cell{col, std::move(value)});
  return row;
}

}  // namespace sheetrix
