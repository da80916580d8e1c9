/*
 * Reads the access-point map from an XML document, answers which use attribute an access point
 * stands for, and builds and escapes prefix query text. useAttribute collects the item elements on
 * every lookup and tries the three naming attributes in a fixed order. The query helpers work on
 * bytes already narrowed to the server's code page.
 */
#include "access_points.h"

#include <platform/codepage.h>

#include <vector>

namespace z3950 {
namespace {

// Every `item` element from the root down (the root included), in document order.
std::vector<xml::Node> itemsBelow(const xml::Node& root) {
  std::vector<xml::Node> items;
  std::vector<xml::Node> stack{root};
  while (!stack.empty()) {
    xml::Node n = stack.back();
    stack.pop_back();
    if (n.name() == u"item") items.push_back(n);
    std::vector<xml::Node> kids = n.childElements();
    // Children are pushed in reverse so that the first child is popped next, which keeps document
    // order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return items;
}

}  // namespace

void AccessPointMap::load(const std::string& path) {
  // A failed load clears the document, so empty() and useAttribute then see no map.
  if (!doc_.load(path)) doc_.clear();
}

void AccessPointMap::clear() { doc_.clear(); }

bool AccessPointMap::empty() const { return doc_.documentElement().isNull(); }

std::optional<std::u16string> AccessPointMap::useAttribute(std::u16string_view accessPoint) const {
  xml::Node root = doc_.documentElement();
  if (root.isNull()) return std::nullopt;
  std::vector<xml::Node> items = itemsBelow(root);
  // The keys are tried in turn over the whole map: a later item's name wins over an
  // earlier item's comment.
  for (std::u16string_view key : {u"name", u"uni_name", u"comment"}) {
    for (const xml::Node& item : items) {
      std::optional<std::u16string> v = item.getAttribute(key);
      // A matching item without a value attribute ends the lookup with nothing; later items are
      // not tried.
      if (v && *v == accessPoint) return item.getAttribute(u"value");
    }
  }
  return std::nullopt;
}

std::string quotedPqfTerm(std::string_view term) {
  std::string out = "\"";
  out.reserve(term.size() + 2);
  for (char c : term) {
    // A term a"b comes out as "a\"b", quotes included.
    if (c == '\\' || c == '"' || c == '@') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string buildPqf(const std::optional<std::string>& use, std::string_view term) {
  if (use) return "@attr 1=" + *use + " " + quotedPqfTerm(term);
  return quotedPqfTerm(term);
}

std::string escapeTrailBackslashes936(std::string_view pqf) {
  std::string out;
  out.reserve(pqf.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(pqf.data());
  const unsigned char* end = p + pqf.size();
  while (p < end) {
    // Only the trail byte of a two-byte character is examined, so a lone backslash the caller
    // wrote as an escape passes unchanged.
    if (platform::gbkCharLength(p, end) == 2) {
      out += char(p[0]);
      // A lead byte followed by 5C comes out as the lead byte, 5C, 5C.
      if (p[1] == '\\') out += '\\';
      out += char(p[1]);
      p += 2;
    } else {
      out += char(*p++);
    }
  }
  return out;
}

}  // namespace z3950
