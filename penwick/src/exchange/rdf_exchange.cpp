// RDF/XML Dublin Core text <-> the editor's elements (Dublin Core mode).
#include "xml_converter.h"

#include <platform/profile.h>
#include <platform/text.h>
#include <xml/escape.h>

#include <algorithm>
#include <vector>

using namespace penwick;

namespace {

constexpr char16_t kRdfNs[] = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr char16_t kDcNs[] = u"http://purl.org/dc/elements/1.1/";
constexpr char16_t kDcqNs[] = u"http://purl.org/dc/qualifiers/1.0/";
constexpr char16_t kQualifiers[4][7] = {u"Type", u"Scheme", u"Lang", u"MarcID"};
constexpr char16_t kLt = 0x13;  // "<" inside a value
constexpr char16_t kGt = 0x14;  // ">" inside a value
constexpr u16v kAssign = u"::=";
// Containers of several values: each item becomes an element of its own.
constexpr u16v kContainers[] = {u"Bag", u"Seq", u"Alt"};
// How deep list items inside list items are followed; deeper ones give their text.
constexpr int kMaxDepth = 4;

bool isWhiteSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Character data as the reader gets it back: a carriage return, which the parser would
// turn into a line feed, goes as a reference, and so does a value of white space alone,
// which the parser would drop.
void appendText(u16& out, u16v text, bool angleEscapes) {
  const bool blank = !text.empty() && std::all_of(text.begin(), text.end(), isWhiteSpace);
  for (char16_t c : text) {
    if (blank || c == u'\r') out += platform::format(u"&#%d;", int(c));
    else if (c == u'&') out += u"&amp;";
    else if (c == u'<') out += angleEscapes ? u16(1, kLt) : u16(u"&lt;");
    else if (c == u'>') out += angleEscapes ? u16(1, kGt) : u16(u"&gt;");
    else out += c;
  }
}

// A value travels with its angle brackets as U+0013/U+0014; an ampersand is written as an
// entity so that the text parses back.
u16 valueText(u16v value) {
  u16 out;
  appendText(out, value, true);
  return out;
}

u16 qualifierText(u16v value) {
  u16 out;
  appendText(out, value, false);
  return out;
}

// An attribute value: the markup's characters as entities, and tab, line feed and carriage
// return as references, which the parser would otherwise turn into blanks.
u16 attributeText(u16v value) {
  u16 out;
  for (char16_t c : value) {
    if (c == u'\t' || c == u'\n' || c == u'\r') out += platform::format(u"&#%d;", int(c));
    else xml::appendMarkupEscaped(out, u16v(&c, 1), true);
  }
  return out;
}

u16 declarationOf(int32_t codePage) {
  if (codePage == -1) return u"<?xml version=\"1.0\" encoding=\"unicode\"?>";
  if (codePage == 0) return u"<?xml version=\"1.0\" encoding=\"gb2312\"?>";
  return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>";
}

// XML's name characters (the letters, digits and marks of the standard), without the colon.
bool isNameStart(char32_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool isNameChar(char32_t c) {
  return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name without a colon: a name character to start, name characters after it.
bool isPlainName(u16v s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    char32_t c = s[i];
    size_t n = CharLengthAt(s, i);
    if (n == 2) c = 0x10000 + ((char32_t(s[i]) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
    else if (platform::isHighSurrogate(s[i]) || platform::isLowSurrogate(s[i])) return false;
    if (!(i == 0 ? isNameStart(c) : isNameChar(c))) return false;
    i += n;
  }
  return true;
}

bool isDeclaration(u16v name) { return name == u"xmlns" || name.substr(0, 6) == u"xmlns:"; }

// A qualifier name that goes out as an attribute (or a nested element) and comes back as
// the same qualifier: an element name, not a namespace declaration, and not "Value", whose
// row would be taken for the value's.
bool isQualifierName(u16v name) {
  return CXmlConverter::IsWritableName(name) && !isDeclaration(name) && name != u"Value";
}

u16 withoutEsc(u16v text) {
  u16 out(text);
  std::erase(out, kEsc);
  return out;
}

struct Qualifier {
  u16 name, value;
};
using Qualifiers = std::vector<Qualifier>;

// Adds a qualifier unless its value is empty, its name cannot be written or it is there already.
void addQualifier(Qualifiers& qs, u16 name, u16 value) {
  if (value.empty() || !isQualifierName(name)) return;
  for (const Qualifier& q : qs)
    if (q.name == name) return;
  qs.push_back({std::move(name), std::move(value)});
}

// The qualifiers of element data that the writers write: the four of the model first, in
// their order, then any others in the order the data holds them.
Qualifiers writableQualifiers(u16v data) {
  Qualifiers found;
  for (size_t esc = data.find(kEsc); esc != u16v::npos;) {
    size_t next = data.find(kEsc, esc + 1);
    u16v segment = data.substr(esc + 1, next == u16v::npos ? u16v::npos : next - esc - 1);
    size_t assign = segment.find(kAssign);
    if (assign != u16v::npos)
      addQualifier(found, u16(segment.substr(0, assign)), u16(segment.substr(assign + kAssign.size())));
    esc = next;
  }
  Qualifiers ordered;
  for (const char16_t* known : kQualifiers)
    for (const Qualifier& q : found)
      if (q.name == known) ordered.push_back(q);
  for (const Qualifier& q : found)
    if (std::none_of(std::begin(kQualifiers), std::end(kQualifiers), [&](const char16_t* k) { return q.name == k; }))
      ordered.push_back(q);
  return ordered;
}

bool isKnown(const Qualifier& q, int i) { return q.name == kQualifiers[i]; }

// An element's attributes as qualifiers: xml:lang is the Lang qualifier, namespace
// declarations are none.
void readAttributes(const xml::Node& element, Qualifiers& qs) {
  for (size_t i = 0, n = element.attributeCount(); i < n; ++i) {
    xml::Node a = element.attributeAt(i);
    u16 name = a.name();
    if (name == u"xml:lang") name = u"Lang";
    addQualifier(qs, std::move(name), withoutEsc(a.value()));
  }
}

u16 dataOf(u16v value, const Qualifiers& qs) {
  u16 data = withoutEsc(value);
  for (const Qualifier& q : qs) data += kEsc + q.name + u16(kAssign) + q.value;
  return data;
}

void merge(Qualifiers& into, const Qualifiers& from) {
  for (const Qualifier& q : from) addQualifier(into, q.name, q.value);
}

// The qualifier a child of a nested description stands for: its name after the element's
// own name (dcq:titleType in dc:title is Type), the language child as Lang; a child whose
// name does not begin with the element's own goes by its whole name.
u16 nestedQualifierName(u16v child, u16v own) {
  u16 q(child);
  if (!own.empty() && child.size() > own.size() && child.substr(0, own.size()) == own &&
      isQualifierName(child.substr(own.size())))
    q = child.substr(own.size());
  if (q == u"lang") q = u"Lang";
  return q;
}

void readProperty(const xml::Node& element, u16v own, const Qualifiers& inherited, int depth, std::vector<u16>& out);

// A nested value (an rdf:Description inside the element): its rdf:value, else its first
// child, is the value; the other children are qualifiers.
void readNested(const xml::Node& nested, u16v own, const Qualifiers& outer, std::vector<u16>& out) {
  std::vector<xml::Node> children = nested.children();
  if (children.empty()) return;
  size_t valueAt = 0;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].type() == xml::NodeType::Element && children[i].name() == u"value") {
      valueAt = i;
      break;
    }
  Qualifiers qs;
  for (size_t i = 0; i < children.size(); ++i) {
    if (i == valueAt || children[i].type() != xml::NodeType::Element) continue;
    addQualifier(qs, nestedQualifierName(children[i].name(), own), withoutEsc(children[i].text()));
  }
  merge(qs, outer);
  out.push_back(dataOf(children[valueAt].text(), qs));
}

// One element of the description: its text is one value, and each item of a list inside it
// (rdf:Bag, rdf:Seq, rdf:Alt) and each nested description another, all with the element's
// own qualifiers.
void readProperty(const xml::Node& element, u16v own, const Qualifiers& inherited, int depth, std::vector<u16>& out) {
  Qualifiers qs;
  readAttributes(element, qs);
  merge(qs, inherited);
  const size_t before = out.size();
  bool hasText = false;
  u16 text;
  std::vector<u16> later;
  for (const xml::Node& c : element.children()) {
    if (c.type() == xml::NodeType::Text || c.type() == xml::NodeType::CData) {
      hasText = true;
      text += c.value();
    } else if (c.type() == xml::NodeType::Element) {
      const u16 name = c.name();
      if (std::find(std::begin(kContainers), std::end(kContainers), name) != std::end(kContainers)) {
        for (const xml::Node& item : c.childElements()) {
          if (depth < kMaxDepth) readProperty(item, own, qs, depth + 1, later);
          else later.push_back(dataOf(item.text(), qs));
        }
      } else {
        readNested(c, own, qs, later);
      }
    }
  }
  if (hasText) out.push_back(dataOf(text, qs));
  out.insert(out.end(), later.begin(), later.end());
  if (out.size() == before) out.push_back(dataOf(u"", qs));
}

}  // namespace

bool CXmlConverter::IsWritableName(u16v name) {
  const size_t colon = name.find(u':');
  if (colon == u16v::npos) return isPlainName(name);
  return isPlainName(name.substr(0, colon)) && isPlainName(name.substr(colon + 1));
}

int CXmlConverter::WriteRdf(u16& out, int32_t codePage) const {
  editor_->GatherAll();
  const u16 ini = editor_->PropertyIniPath();
  const u16 syntax = platform::profileString(ini, u"General", u"syntax", u"rdf", 32);
  const bool rdf = platform::equalsNoCase(syntax, u"rdf");
  out = declarationOf(codePage);
  if (rdf) {
    out += u"<rdf:RDF xmlns:rdf=\"";
    out += kRdfNs;
    out += u"\" xmlns:dc=\"";
    out += kDcNs;
    out += u"\" xmlns:dcq=\"";
    out += kDcqNs;
    out += u"\"";
    for (const u16& line : platform::profileSection(ini, u"NameSpaces", 4096)) {
      if (line.empty()) break;
      out += u" xmlns:" + line;
    }
    out += u"><rdf:Description>";
  } else {
    out += u"<record>";
  }
  for (const CFieldItem* item = editor_->FirstField(); item; item = item->next)
    out += WriteRdfElement(*item, syntax);
  out += rdf ? u"</rdf:Description></rdf:RDF>" : u"</record>";
  return 1;
}

u16 CXmlConverter::WriteRdfElement(const CFieldItem& item, u16v syntax) const {
  const u16& name = item.name;
  // A name that is no element name would make the whole text unreadable: such an element
  // is not written (the element dialog and AddField take none).
  if (!IsWritableName(name)) return u16();
  size_t colon = name.find(u':');
  u16 prefix = colon == u16::npos ? u16(u"dc:") : name.substr(0, colon + 1);
  u16 local = colon == u16::npos ? name : name.substr(colon + 1);
  u16 value;
  item.GetQualifier(u"Value", value);
  value = valueText(value);
  const bool rdf = platform::equalsNoCase(syntax, u"rdf");
  if (!rdf) return u"<" + local + u">" + value + u"</" + local + u">";
  const u16 tag = prefix + local;
  const Qualifiers qs = writableQualifiers(item.data);
  if (qs.empty()) return u"<" + tag + u">" + value + u"</" + tag + u">";

  const bool nested = syntax == u"RDF";
  // Qualifiers beyond the four of the model go as attributes in either form.
  u16 out = u"<" + tag;
  for (const Qualifier& q : qs)
    if (!nested || std::none_of(kQualifiers, kQualifiers + 4, [&](const char16_t* k) { return q.name == k; }))
      out += u" " + q.name + u"=\"" + attributeText(q.value) + u"\"";
  if (!nested) return out + u">" + value + u"</" + tag + u">";
  // The qualifier elements carry the element's stored name, except that a "dc:" prefix is
  // left out: the reader drops "dc:" from the element's own tag, so "dcq:dc:titleType"
  // would come back as a qualifier "dc:Type" and the Type would be lost.
  const u16 own = prefix == u"dc:" ? local : name;
  out += u"><rdf:Description><rdf:value>" + value + u"</rdf:value>";
  for (const Qualifier& q : qs) {
    const u16 v = qualifierText(q.value);
    if (isKnown(q, 0)) out += u"<dcq:" + own + u"Type>" + v + u"</dcq:" + own + u"Type>";
    if (isKnown(q, 1)) out += u"<dcq:" + own + u"Scheme>" + v + u"</dcq:" + own + u"Scheme>";
    if (isKnown(q, 2)) out += u"<xml:lang>" + v + u"</xml:lang>";
    if (isKnown(q, 3)) out += u"<dtq:MarcID>" + v + u"</dtq:MarcID>";
  }
  return out + u"</rdf:Description></" + tag + u">";
}

void CXmlConverter::StripPrefixes(u16& text) {
  static const u16v prefixes[] = {u"rdf:", u"dc:", u"dcq:", u"xml:", u"dtq:"};
  u16 out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != u'<') continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == u'/') {
      out += u'/';
      ++j;
    }
    for (u16v p : prefixes) {
      if (u16v(text).substr(j, p.size()) == p) {
        j += p.size();
        break;
      }
    }
    i = j - 1;
  }
  // Element names that keep a prefix (my:tag) stay as they are: the XML layer reads names
  // without resolving namespaces, so an undeclared prefix does not stop the parse.
  text = std::move(out);
}

std::vector<u16> CXmlConverter::ReadElementValues(const xml::Node& element) {
  std::vector<u16> out;
  readProperty(element, element.name(), {}, 0, out);
  for (u16& data : out)
    for (char16_t& c : data) {
      if (c == kLt) c = u'<';
      else if (c == kGt) c = u'>';
    }
  return out;
}

int CXmlConverter::ReadRdf(u16v text) {
  size_t start = text.find(u"<rdf:Description");
  if (start == u16v::npos) return 0;
  size_t end = text.find(u"</rdf:RDF>", start);
  u16 body(text.substr(start, end == u16v::npos ? u16v::npos : end - start));
  StripPrefixes(body);
  xml::Document doc = xml::Document::create();
  // Two descriptions, or an entity the document declares for itself, do not parse: nothing
  // is read, and the caller says so.
  if (!doc.loadXml(body)) return 0;
  for (const xml::Node& child : doc.documentElement().childElements()) {
    // An element whose name could not be written again is not shown either.
    const u16 name = child.name();
    if (!IsWritableName(name)) continue;
    for (const u16& data : ReadElementValues(child)) editor_->AddField(name, data);
  }
  return 1;
}
