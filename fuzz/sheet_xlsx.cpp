// The spreadsheet component's .xlsx reader over any bytes. A workbook it reads is written as
// the component writes one and read again: every cell comes back with its text (a number
// within the 16 digits the writer keeps, a text within the 32,767 characters a cell holds),
// or the writer says it failed.
//
// An input that starts with "parts\n" is not a package but the parts of one: the sheet, the
// shared strings, the styles and the workbook, split by "\n--\n" (those missing are left out
// or, for the workbook, made plain); they are packed with the relationships of a plain
// workbook, so that fuzzing reaches the parts' readers past the archive's checksums.
#include "sheet_checks.h"

#include <platform/text.h>

#include <zip.h>

#include <cmath>
#include <filesystem>

namespace {

// A folder of the process's own for the workbooks written, removed when it ends.
struct WorkFolder {
  std::string path;
  WorkFolder() {
    char name[] = "/tmp/sheet_xlsx-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~WorkFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

const std::string& workFolder() {
  static const WorkFolder folder;
  return folder.path;
}

// Packs the parts of an input that starts with "parts\n" into `path`; false when it fails.
bool packParts(std::string_view input, const std::string& path) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t end = input.find("\n--\n", at);
    parts.emplace_back(input.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) break;
    at = end + 4;
  }
  parts.resize(4);
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto relationship = [&](const char* id, const char* type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + rel + "/" + type + "\" Target=\"" + target + "\"/>";
  };
  if (parts[3].empty())
    parts[3] = "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
               "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string open = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::pair<std::string, std::string> files[] = {
      {"_rels/.rels", open + relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/_rels/workbook.xml.rels",
       open + relationship("rId1", "worksheet", "sheet.xml") + relationship("rId2", "sharedStrings", "strings.xml") +
           relationship("rId3", "styles", "/xl/styles.xml") + "</Relationships>"},
      {"xl/sheet.xml", parts[0]},
      {"xl/strings.xml", parts[1]},
      {"xl/styles.xml", parts[2]},
      {"xl/workbook.xml", parts[3]},
  };
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (const auto& [name, content] : files) {
    if (content.empty()) continue;
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      if (source) zip_source_free(source);
      zip_discard(zip);
      return false;
    }
  }
  return zip_close(zip) == 0;
}

size_t cellCount(const sheetrix::Workbook& book) {
  size_t n = 0;
  for (const auto& sheet : book.sheets)
    for (const auto& row : sheet.rows) n += row.cells.size();
  return n;
}

bool sameCell(const sheetrix::Cell& a, const sheetrix::Cell& b) {
  if (a.col != b.col) return false;
  if (a.isNumber) return b.isNumber && std::fabs(a.number - b.number) <= 1e-15 * std::fabs(a.number);
  // Cut where a cell ends, counted in characters.
  std::u16string wide = platform::fromUtf8(a.text);
  return b.text == (wide.size() > 32767 ? platform::toUtf8(wide.substr(0, 32767)) : a.text);
}

void writeAndReadBack(const sheetrix::Workbook& book) {
  if (workFolder().empty()) return;
  const std::string path = workFolder() + "/back.xlsx";
  if (!sheetrix::writeXlsx(path, book)) return;
  sheetrix::Workbook back;
  if (!sheetrix::readXlsx(path, back) || back.sheets.size() != book.sheets.size()) std::abort();
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    const auto& a = book.sheets[s].rows;
    const auto& b = back.sheets[s].rows;
    if (a.size() != b.size()) std::abort();
    for (size_t r = 0; r < a.size(); ++r) {
      if (a[r].index != b[r].index || a[r].cells.size() != b[r].cells.size()) std::abort();
      for (size_t c = 0; c < a[r].cells.size(); ++c)
        if (!sameCell(a[r].cells[c], b[r].cells[c])) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  sheetrix::Workbook book;
  bool read = false;
  if (input.starts_with("parts\n")) {
    const std::string path = workFolder() + "/parts.xlsx";
    read = !workFolder().empty() && packParts(input.substr(6), path) && sheetrix::readXlsx(path, book);
  } else {
    int fd = sheet_fuzz::inputFile(data, size);
    if (fd < 0) return 0;
    read = sheetrix::readXlsx(sheet_fuzz::fdPath(fd), book);
    close(fd);
  }
  if (!read) return 0;
  sheet_fuzz::checkWorkbook(book);
  if (cellCount(book) <= 10000) writeAndReadBack(book);
  return 0;
}
