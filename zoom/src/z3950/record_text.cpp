#include "record_text.h"

#include "eacc_segments.h"
#include "record_charset.h"

#include <loomkit/CvtCode.h>
#include <loomkit/MarcFile.h>
#include <loomkit/RecordText.h>
#include <platform/codepage.h>
#include <platform/file.h>

#include <yaz/proto.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace z3950 {
namespace {

// Room for the text of any record: 99,999 counted characters, the header and, past the
// count, the end tag of every field the count lets in (at most one per 18 characters).
constexpr size_t kTextCapacity = 200000;

// Record text of the record that `bytes` hold, read by the toolkit's file reader in
// `codePage` (0, 65001, or -1 for UTF-16LE). The reader works on files: the bytes go into
// one held in memory, after the end of a record before them (a terminator), so that the
// read does not begin at the file's start, where the reader would settle the form itself.
std::optional<std::u16string> readAsRecordFile(std::string_view bytes, int32_t codePage) {
  // One such file per thread, written over for every record.
  struct MemoryFile {
    int fd = memfd_create("zoom-record", MFD_CLOEXEC);
    ~MemoryFile() {
      if (fd >= 0) close(fd);
    }
  };
  thread_local MemoryFile memory;
  if (memory.fd < 0) return std::nullopt;
  platform::CFile file(memory.fd);
  const std::string_view before = codePage == platform::CP_UTF16LE ? std::string_view("\x1D\0", 2) : "\x1D";
  if (!file.SetLength(0) || file.SeekToBegin() != 0 || !file.Write(before.data(), uint32_t(before.size())) ||
      !file.Write(bytes.data(), uint32_t(bytes.size())) ||
      file.Seek(int64_t(before.size()), platform::CFile::begin) != int64_t(before.size()))
    return std::nullopt;
  CMarcFile reader;
  reader.SetAttribute(codePage, 0);
  std::vector<char16_t> text(kTextCapacity, 0);
  const int32_t n = reader.ReadFromIso2709(text.data(), int32_t(text.size()), file);
  if (n <= 0) return std::nullopt;
  return std::u16string(text.data(), size_t(n));
}

std::string utf16Bytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = char(text[i] & 0xFF);
    bytes[2 * i + 1] = char(text[i] >> 8);
  }
  return bytes;
}

// The internal record text of a decoded ISO 2709 record from its own directory, however
// large the record is.
std::u16string textFromDirectory(const std::u16string& iso) {
  // The text is written over its own buffer and may outgrow the record: besides the
  // record's own characters it holds at most 99,999 counted characters (a record buffer's
  // worth) plus 8 uncounted ones per field.
  size_t fields = iso.size() / 12 + 2;
  size_t capacity = iso.size() + 1 + size_t(loomkit::kRecordBufferSize) + 8 * fields + 64;
  if (capacity > size_t(INT32_MAX)) return u"";
  std::vector<char16_t> text(capacity, 0);
  std::copy(iso.begin(), iso.end(), text.begin());
  // A record shorter than its leader is still read as one of 24 characters.
  std::vector<char16_t> scratch(std::max<size_t>(iso.size() + 1, 64), 0);
  CMarcFile marcFile;
  int32_t n = marcFile.Iso2Jinei(text.data(), scratch.data(), int32_t(iso.size()), int32_t(capacity));
  if (n < 0) n = 0;
  return std::u16string(text.data(), std::min(size_t(n), capacity));
}

}  // namespace

std::string_view serverBytes(ZOOM_record record) {
  if (!record) return {};
  int len = 0;
  const auto* ext = reinterpret_cast<const Z_External*>(ZOOM_record_get(record, "ext", &len));
  if (ext && ext->which == Z_External_octet && ext->u.octet_aligned && ext->u.octet_aligned->buf &&
      ext->u.octet_aligned->len >= 0)
    return std::string_view(ext->u.octet_aligned->buf, size_t(ext->u.octet_aligned->len));
  const char* raw = ZOOM_record_get(record, "raw", &len);
  if (!raw || len < 0) return {};
  return std::string_view(raw, size_t(len));
}

std::optional<std::u16string> recordText(std::string_view bytes, bool autoCvtEacc) {
  CCvtCode latinTable(u"Latin");
  const ExtLatinTest latin = [&latinTable](unsigned char b) {
    char c = char(b);
    return latinTable.IsExtLatin(&c) != 0;
  };
  if (bytes.size() > kLargestReadRecord) {
    // Bytes that do not begin as a record would come out as a record text made of junk.
    if (!isIso2709Record(bytes)) return std::nullopt;
    std::u16string text = decodeForText(bytes, latin);
    if (autoCvtEacc) text = replaceEaccSegments(text, eaccToUnicode);
    return textFromDirectory(text);
  }
  const bool utf8 = passesUtf8Test(bytes);
  const bool byField = !utf8 && isNonChineseMarc21(bytes);
  // A record in one character set is read from its bytes, whose lengths and starts its
  // leader and directory count, EACC runs and all, as a record file of that form is read.
  if (!byField && (autoCvtEacc || bytes.find('\x1B') == std::string_view::npos))
    return readAsRecordFile(bytes, utf8 ? platform::CP_UTF8 : platform::CP_ACP);
  // A record decoded field by field, or one whose EACC escapes stay, is read from its text.
  std::u16string text = decodeForText(bytes, latin);
  if (autoCvtEacc) text = replaceEaccSegments(text, eaccToUnicode);
  return readAsRecordFile(utf16Bytes(text), platform::CP_UTF16LE);
}

}  // namespace z3950
