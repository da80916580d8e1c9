// The spreadsheet component's .xlsx reader over any bytes; a workbook it reads is written
// and read again (sheet_checks.h).
//
// An input that starts with "parts\n" is not a package but the parts of one: the sheet, the
// shared strings, the styles and the workbook, split by "\n--\n" (those missing are left out
// or, for the workbook, made plain); they are packed with the relationships of a plain
// workbook, so that fuzzing reaches the parts' readers past the archive's checksums.
#include "sheet_checks.h"

#include <zip.h>

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  sheetrix::Workbook book;
  bool read = false;
  if (input.starts_with("parts\n")) {
    const std::string path = sheet_fuzz::workFolder() + "/parts.xlsx";
    read = !sheet_fuzz::workFolder().empty() && packParts(input.substr(6), path) && sheetrix::readXlsx(path, book);
  } else {
    int fd = sheet_fuzz::inputFile(data, size);
    if (fd < 0) return 0;
    read = sheetrix::readXlsx(sheet_fuzz::fdPath(fd), book);
    close(fd);
  }
  if (!read) return 0;
  sheet_fuzz::checkWorkbook(book);
  sheet_fuzz::writeAndReadBack(book);
  return 0;
}
