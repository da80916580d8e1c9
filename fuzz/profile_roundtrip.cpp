// The profile reader and writer over any file: GBK, UTF-8 and UTF-16LE, with a mark or
// without. The first two bytes of an input choose a write (set a key that is there, set a
// new one, delete a key, delete a section; its value; which name), the rest is the file.
// A write either fails and leaves the file as it was, or lands: its own key reads back its
// value and every other key reads as it did.
#include <platform/profile.h>
#include <platform/text.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::u16;

// A folder of this process's own, removed when it ends (its name outlives every destructor).
const std::string& folder() {
  static const std::string* dir = [] {
    auto* pattern = new std::string((std::filesystem::temp_directory_path() / "qorvel-profile-fuzz.XXXXXX").string());
    if (!mkdtemp(pattern->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return pattern;
  }();
  return *dir;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) std::abort();
}

// Values that each encoding may or may not hold: ASCII, Chinese, what GBK lacks, the
// characters that give a line its form, nothing at all.
const char16_t* const kValues[] = {u"1", u"国家图书馆", u"\U0001F600", u"a;b=c", u"值 内", u"", u"\u00E9t\u00E9", u"\uFFFD"};
// Names for keys and sections that are not in the file (or may be, in another letter case).
const char16_t* const kNewNames[] = {u"新键", u"NEW", u"k", u"目录"};

// What a read gives for a key that is not there (a listed name may be one: a name holding a
// NUL is listed only up to it).
constexpr const char16_t* kMissing = u"(missing)";
constexpr uint32_t kBig = 1 << 20;  // no list or value is cut
constexpr size_t kMostKeys = 48;    // each read parses the whole file again

// A usable name: one that a write addresses as the reader does (no line break, no NUL).
bool usable(const u16& name) { return !name.empty() && name.find_first_of(u16(u"\r\n\0", 3)) == u16::npos; }

struct Entry {
  u16 section, key, value;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  const uint8_t op = data[0] & 3, value = (data[0] >> 2) % std::size(kValues), pick = data[1];
  const std::string file = folder() + "/test.ini";
  const std::string before(reinterpret_cast<const char*>(data) + 2, size - 2);
  writeAll(file, before);

  std::vector<u16> sections;
  for (const u16& s : platform::profileSectionNames(file, kBig))
    if (usable(s)) sections.push_back(s);
  std::vector<Entry> entries;
  for (const u16& s : sections)
    for (const u16& k : platform::profileKeys(file, s, kBig))
      if (usable(k) && entries.size() < kMostKeys)
        entries.push_back({s, k, platform::profileString(file, s, k, kMissing, kBig)});

  // The write, and what it may change.
  u16 section = sections.empty() ? u16(kNewNames[pick % std::size(kNewNames)]) : sections[pick % sections.size()];
  u16 key;
  bool ok;
  switch (op) {
    case 0:  // a key that is there (a new one when there is none)
    case 1:  // a new key, in a section that may be new too
      if (op == 0 && !entries.empty()) {
        section = entries[pick % entries.size()].section;
        key = entries[pick % entries.size()].key;
      } else {
        key = kNewNames[(pick >> 2) % std::size(kNewNames)];
        if (pick & 1) section = kNewNames[(pick >> 4) % std::size(kNewNames)];
      }
      ok = platform::writeProfileString(file, section, key, kValues[value]);
      break;
    case 2:
      if (!entries.empty()) {
        section = entries[pick % entries.size()].section;
        key = entries[pick % entries.size()].key;
      } else {
        key = kNewNames[0];
      }
      ok = platform::deleteProfileKey(file, section, key);
      break;
    default:
      ok = platform::deleteProfileSection(file, section);
      break;
  }
  if (!ok) {
    if (readAll(file) != before) std::abort();  // a failed write changes nothing
    return 0;
  }
  auto same = [](const u16& a, const u16& b) { return platform::equalsNoCase(platform::u16v(a), platform::u16v(b)); };
  for (const Entry& e : entries) {
    const bool written = same(e.section, section) && (op == 3 || same(e.key, key));
    if (written) continue;
    if (platform::profileString(file, e.section, e.key, kMissing, kBig) != e.value) std::abort();
  }
  if (op <= 1) {
    // Blanks at either end are not part of a value read back; neither is a lone surrogate.
    u16 expected = u16(kValues[value]);
    while (!expected.empty() && expected.back() == u' ') expected.pop_back();
    if (platform::profileString(file, section, key, kMissing, kBig) != expected) std::abort();
  } else if (op == 2) {
    if (platform::profileString(file, section, key, kMissing, kBig) != kMissing) std::abort();
  }
  return 0;
}
