// The package through libzip, each part streamed through expat.
#include "opc_package.h"

#include <expat.h>
#include <zip.h>

#include <memory>

namespace sheetrix::opc {
namespace {

// Expat joins a namespace URI and a local name with this character, which XML text cannot hold.
constexpr char kNsSeparator = '\x01';

// Expat gives a namespaced name as URI, separator and local name; a name without the separator has
// no namespace.
void splitName(const char* full, std::string_view& ns, std::string_view& name) {
  std::string_view s(full);
  size_t at = s.find(kNsSeparator);
  if (at == std::string_view::npos) {
    ns = {};
    name = s;
  } else {
    ns = s.substr(0, at);
    name = s.substr(at + 1);
  }
}

// Every callback receives this as its user data; `refused` lets parse() tell a stop by onDoctype
// from a well-formed end.
struct ParseState {
  XML_Parser parser;
  XmlHandler& handler;
  bool refused = false;
};

void XMLCALL onStart(void* data, const XML_Char* full, const XML_Char** atts) {
  auto* state = static_cast<ParseState*>(data);
  std::string_view ns, name;
  splitName(full, ns, name);
  state->handler.startElement(ns, name, Attributes(atts));
}

void XMLCALL onEnd(void* data, const XML_Char* full) {
  auto* state = static_cast<ParseState*>(data);
  std::string_view ns, name;
  splitName(full, ns, name);
  state->handler.endElement(ns, name);
}

void XMLCALL onText(void* data, const XML_Char* text, int len) {
  // Expat may hand one run of text over in several calls, so a handler has to join the pieces
  // itself.
  static_cast<ParseState*>(data)->handler.characters(std::string_view(text, size_t(len)));
}

// A part with a document type declaration is refused before any of its entities are defined.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* state = static_cast<ParseState*>(data);
  state->refused = true;
  XML_StopParser(state->parser, XML_FALSE);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" and the like back to their bytes.
std::string percentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' decodes only with two hex digits after it: "sheet%201.xml" becomes "sheet 1.xml", and
    // a lone or short '%' is kept.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Reads the relationships of one part.
class RelationshipsReader final : public XmlHandler {
 public:
  RelationshipsReader(std::string_view source, std::vector<Relationship>& out) : source_(source), out_(out) {}
  void startElement(std::string_view, std::string_view name, const Attributes& atts) override {
    // External targets are skipped. Each target is resolved against the part whose relationships
    // these are, not against the .rels part.
    if (name != "Relationship" || atts.get("TargetMode") == "External") return;
    out_.push_back(Relationship{std::string(atts.get("Id")), std::string(atts.get("Type")),
                                resolveTarget(source_, atts.get("Target"))});
  }
  void endElement(std::string_view, std::string_view) override {}

 private:
  std::string_view source_;
  std::vector<Relationship>& out_;
};

}  // namespace

std::string_view Attributes::get(std::string_view name) const {
  // The list alternates names and values and ends at a null name. A namespaced attribute's name
  // holds the separator, so it never equals a plain name.
  for (const char** a = list_; a && a[0]; a += 2)
    if (name == a[0]) return a[1];
  return {};
}

std::string_view Attributes::getQualified(std::string_view name) const {
  for (const char** a = list_; a && a[0]; a += 2) {
    std::string_view ns, local;
    splitName(a[0], ns, local);
    if (!ns.empty() && local == name) return a[1];
  }
  return {};
}

std::string_view typeName(std::string_view type) {
  size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string resolveTarget(std::string_view source, std::string_view target) {
  // Anything from '#' on is dropped. "/xl/a.xml" counts from the package root, and any other
  // target from the source's folder.
  target = target.substr(0, target.find('#'));
  std::string path;
  if (target.starts_with("/")) {
    path = target.substr(1);
  } else {
    size_t slash = source.rfind('/');
    path = std::string(slash == std::string_view::npos ? std::string_view() : source.substr(0, slash + 1));
    path += target;
  }
  std::vector<std::string_view> segments;
  std::string_view all(path);
  for (size_t start = 0; start <= all.size();) {
    size_t slash = all.find('/', start);
    if (slash == std::string_view::npos) slash = all.size();
    std::string_view segment = all.substr(start, slash - start);
    // ".." drops the last segment and does nothing at the root, while "." and empty segments
    // vanish. So "../media/a.png" from "xl/drawings/d1.xml" gives "xl/media/a.png".
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (std::string_view s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

Package::~Package() {
  // zip_discard closes the archive without writing anything back.
  if (zip_) zip_discard(zip_);
}

bool Package::open(const std::string& path) {
  int error = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  return zip_ != nullptr;
}

long long Package::locate(const std::string& part) const {
  if (!zip_ || part.empty()) return -1;
  // The name is tried as given, then percent-decoded, each first exactly and then without regard
  // to case.
  for (const std::string& name : {part, percentDecoded(part)}) {
    zip_int64_t at = zip_name_locate(zip_, name.c_str(), 0);
    if (at < 0) at = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (at >= 0) return at;
  }
  return -1;
}

bool Package::has(const std::string& part) const { return locate(part) >= 0; }

bool Package::parse(const std::string& part, XmlHandler& handler) const {
  long long at = locate(part);
  if (at < 0) return false;
  // The owning pointers release the entry and the parser on every return below.
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip_, zip_uint64_t(at), 0), zip_fclose);
  if (!file) return false;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, kNsSeparator),
                                                                      XML_ParserFree);
  if (!parser) return false;
  ParseState state{parser.get(), handler};
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
  // The part is read and parsed 64 KB at a time and is never held whole. The last call, with n of
  // 0, tells expat the input has ended.
  char buffer[65536];
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    // A read error includes a checksum that does not match at the end of the part.
    if (n < 0) return false;
    // Either a parse error or a stop by onDoctype ends the part with false.
    if (XML_Parse(parser.get(), buffer, int(n), n == 0) != XML_STATUS_OK || state.refused) return false;
    if (n == 0) return true;
  }
}

bool Package::relationships(const std::string& part, std::vector<Relationship>& out) const {
  out.clear();
  size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  // For "xl/workbook.xml" this is "xl/_rels/workbook.xml.rels"; for the package itself, "" gives
  // "_rels/.rels".
  std::string rels = folder + "_rels/" + name + ".rels";
  // A part with no relationships part succeeds with an empty list.
  if (!has(rels)) return true;
  RelationshipsReader reader(part, out);
  return parse(rels, reader);
}

}  // namespace sheetrix::opc
