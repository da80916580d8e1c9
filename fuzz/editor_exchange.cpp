// The record editor's text exchange as SetText and GetText run it: the input is read as
// internal record text (MARC mode) or RDF/XML (Dublin Core mode), laid out and written; that
// text, read and written once more, must come out the same, and must be readable at all.
// The first byte chooses: bits 0-1 the mode (0 MARC, 1 Dublin Core with the default
// attribute form, 2 the nested form "RDF", 3 the attribute form named "Rdf"), bit 2 the
// encoding of the rest (set: UTF-16LE units, clear: UTF-8).
#include "editor_document.h"
#include "xml_converter.h"

#include <platform/text.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using u16 = std::u16string;

// Rows of a few characters, so that every field is cut into several and folded back.
class NarrowRows : public penwick::CTextMeasure {
 public:
  int FitCount(std::u16string_view, int n) const override { return std::max(1, std::min(n, 7)); }
};

// A property file per syntax, in a folder of this process's own.
std::u16string propertyFile(int mode) {
  static const std::filesystem::path folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("editor_exchange." + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    const char* syntaxes[] = {"RDF", "Rdf"};
    for (int i = 0; i < 2; ++i) {
      std::ofstream(p / ("tips" + std::to_string(i) + ".ini"))
          << "[General]\nsyntax=" << syntaxes[i] << "\n[NameSpaces]\ndtq=\"urn:dtq\"\n";
    }
    return p;
  }();
  return platform::fromUtf8((folder / ("tips" + std::to_string(mode - 2) + ".ini")).string());
}

// What SetText and GetText do with the text: the record cleared, the text read by the
// format's reader and laid out, then written; false when the reader read nothing.
bool exchange(CEditorDocument& doc, const u16& in, u16& out) {
  doc.ClearRecord();
  CXmlConverter converter(&doc);
  const int read = doc.IsDublinCore() ? converter.ReadRdf(in) : converter.ReadJinei(in);
  doc.LayoutAll();
  if (doc.IsDublinCore())
    converter.WriteRdf(out, -1);
  else
    converter.WriteJinei(out);
  return read != 0;
}

[[noreturn]] void fail(const char* what, const u16& once, const u16& twice) {
  std::fprintf(stderr, "%s\n once: %s\n twice: %s\n", what, platform::toUtf8(once).c_str(),
               platform::toUtf8(twice).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;
  const int mode = data[0] & 3;
  u16 text;
  if (data[0] & 4) {
    for (size_t i = 1; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
  } else {
    text = platform::fromUtf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  // SetText reads up to the first NUL.
  text.resize(std::min(text.size(), text.find(u'\0')));

  NarrowRows narrow;
  CEditorDocument doc(u"/nonexistent");
  doc.SetFormat(mode == 0 ? penwick::FORMAT_MARC : penwick::FORMAT_DC);
  if (mode >= 2) doc.SetProperty(propertyFile(mode));
  doc.SetMeasure(&narrow);

  u16 once, twice;
  exchange(doc, text, once);
  const bool readBack = exchange(doc, once, twice);
  if (!once.empty() && !readBack) fail("what the editor wrote does not read back", once, twice);
  if (once != twice) fail("the second round differs from the first", once, twice);
  return 0;
}
