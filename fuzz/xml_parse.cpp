// The XML layer's parse of any text: in memory (UTF-8 input, in both the default and the exact
// record-text mode) and as a file whose encoding is detected or declared. A text that the flat
// tree takes (the plain shape) must load as a document too, and give the same tree.
#include <xml/dom.h>
#include <xml/tree.h>
#include <platform/text.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Loads `text`; false when it does not parse.
bool load(xml::Document& doc, const std::u16string& text) {
  if (doc.loadXml(text)) return true;
  if (!doc.documentElement().isNull()) std::abort();  // a failed parse leaves no element
  return false;
}

// A document that parses serialises to text that parses again. In the exact mode that text
// gives the same document back; the default mode normalises line ends and white space in
// attribute values on load (the serialiser writes them raw), so there the text settles after
// one more round.
void parseAndReparse(const std::u16string& text, bool exact) {
  xml::Document doc = xml::Document::create();
  doc.setExactText(exact);
  if (!load(doc, text)) return;
  std::u16string out = doc.xml();
  xml::Document again = xml::Document::create();
  again.setExactText(exact);
  if (!load(again, out)) std::abort();
  if (!exact) {
    out = again.xml();
    if (!load(again, out)) std::abort();
  }
  if (again.xml() != out) std::abort();
}

// What the flat tree takes of `text` is the very tree the document loads, in either mode.
void flatAsLoaded(const std::u16string& text) {
  xml::FlatTree flat;
  if (!flat.loadPlain(text)) return;
  for (bool exact : {false, true}) {
    xml::Document loaded = xml::Document::create(), built = xml::Document::create();
    loaded.setExactText(exact);
    if (!load(loaded, text)) std::abort();
    flat.build(built);
    if (built.xml() != loaded.xml()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text = platform::fromUtf8(bytes);
  parseAndReparse(text, false);
  parseAndReparse(text, true);
  flatAsLoaded(text);

  int fd = memfd_create("xml", 0);
  if (fd < 0) return 0;
  if (size == 0 || write(fd, data, size) == ssize_t(size)) {
    xml::Document doc = xml::Document::create();
    doc.load("/proc/self/fd/" + std::to_string(fd));
  }
  close(fd);
  return 0;
}
