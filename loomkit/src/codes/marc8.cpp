// MARC-8 beyond EACC: the graphic sets of the "MARC-8" table, and the decoding of a record
// whose bytes are MARC-8 (ASCII and ANSEL by default, other sets by escape sequences).
#include "cvtcode_internal.h"
#include "iso/iso2709_internal.h"

#include <unicode/unorm2.h>

#include <array>
#include <memory>

namespace loomkit::codetables {
namespace {

// The sets by the final character of their escape sequences, in the table's slots.
constexpr char kSets[] = {'E', 'g', 'b', 'p', '2', 'N', 'Q', '3', '4', 'S'};
constexpr size_t kSetCount = sizeof kSets;

int slotOf(unsigned final) {
  for (size_t k = 0; k < kSetCount; ++k)
    if (unsigned(kSets[k]) == final) return int(k);
  return -1;
}

int hexValue(std::string_view text) {
  int v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

using Marc8Index = std::array<std::array<Marc8Code, 256>, kSetCount>;

// Lines "SS CC UUUU K": the set's final character, the code, the UCS-2 code, 1 for a diacritic.
const Marc8Index& marc8Index() {
  static const std::unique_ptr<Marc8Index> index = [] {
    auto ix = std::make_unique<Marc8Index>();
    Embedded e = embeddedTable(kMarc8Resource.type, kMarc8Resource.id);
    std::string_view text(e.begin ? e.begin : "", e.length);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() != 12 || line[2] != ' ' || line[5] != ' ' || line[10] != ' ') continue;
      int set = hexValue(line.substr(0, 2)), code = hexValue(line.substr(3, 2)), ucs = hexValue(line.substr(6, 4));
      int slot = set < 0 ? -1 : slotOf(unsigned(set));
      if (slot < 0 || code < 0 || ucs < 0) continue;
      Marc8Code& c = (*ix)[size_t(slot)][size_t(code)];
      if (c.defined) continue;
      c = {char16_t(ucs), line[11] == '1', true};
    }
    return ix;
  }();
  return *index;
}

}  // namespace

Marc8Code marc8Code(unsigned final, unsigned code) {
  int slot = slotOf(final);
  if (slot < 0 || code > 0xFF) return {};
  return marc8Index()[size_t(slot)][code];
}

bool isMarc8Set(unsigned final) { return slotOf(final) >= 0; }

}  // namespace loomkit::codetables

namespace loomkit::iso2709 {
namespace {

namespace ct = loomkit::codetables;

constexpr unsigned kAscii = 'B', kEacc = '1', kAnsel = 'E';

// A letter and one diacritic as the one Latin-1 character that holds both, or 0.
char16_t latin1Composite(char16_t letter, char16_t mark) {
  static const UNormalizer2* nfc = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  if (!nfc) return 0;
  UChar32 c = unorm2_composePair(nfc, letter, mark);
  return c >= 0xC0 && c <= 0xFF ? char16_t(c) : 0;
}

class Marc8Decoder {
 public:
  explicit Marc8Decoder(u16v bytes) : in_(bytes) { out_.reserve(bytes.size()); }

  u16 decode() {
    const size_t n = in_.size();
    // Leader and directory as they stand: their numbers and tags are ASCII.
    size_t i = findUnitOr(in_, kFieldEnd, 24);
    out_.append(in_.substr(0, i));
    while (i < n) {
      const char16_t c = in_[i];
      if (c == 0x1B) {
        size_t length = escapeLength(in_, i);
        if (length) designate(in_.substr(i, length));
        i += length ? length : 1;  // an ESC that starts no sequence goes
        continue;
      }
      if (c == kFieldEnd || c == kRecordEnd || c == kDelimiter) {
        // Every field and subfield starts in ASCII and ANSEL; a diacritic left without its
        // letter goes. The unit after a delimiter is the subfield's code as it stands.
        restart();
        out_ += c;
        ++i;
        if (c == kDelimiter && i < n && in_[i] != 0x1B && in_[i] != kFieldEnd && in_[i] != kRecordEnd &&
            in_[i] != kDelimiter)
          out_ += in_[i++];
        continue;
      }
      if (c < 0x20) {  // other controls pass (the reader blanks them)
        out_ += c;
        ++i;
        continue;
      }
      if (c == 0x7F) {  // no graphic in any set
        ++i;
        continue;
      }
      if (c == 0x20) {  // the blank of every set
        letter(c);
        ++i;
        continue;
      }
      i += c < 0x80 ? graphicG0(i) : graphicG1(i);
    }
    return std::move(out_);
  }

 private:
  static size_t findUnitOr(u16v s, char16_t c, size_t from) {
    size_t k = s.find(c, from);
    return k == u16v::npos ? s.size() : k;
  }
  void restart() {
    marks_.clear();
    g0_ = kAscii;
    g1_ = kAnsel;
    g1Eacc_ = false;
  }
  void designate(u16v sequence) {
    const u16v middle = sequence.substr(1, sequence.size() - 2);
    const unsigned final = sequence.back();
    if (middle.empty()) {
      // Greek symbols, subscripts and superscripts shift into G0; ESC s shifts back to ASCII.
      g0_ = final == 'g' || final == 'b' || final == 'p' ? final : kAscii;
      return;
    }
    const bool multibyte = middle.find(u'$') != u16v::npos;
    const bool toG1 = middle.find(u')') != u16v::npos || middle.find(u'-') != u16v::npos;
    if (toG1) {
      g1Eacc_ = multibyte && final == kEacc;
      g1_ = !multibyte && (final == kAscii || ct::isMarc8Set(final)) ? final : kAnsel;
      return;
    }
    if (multibyte) g0_ = final == kEacc ? kEacc : kAscii;
    else g0_ = ct::isMarc8Set(final) ? final : kAscii;
  }
  // A character of the set `set` at `code` (the set's own codes: ANSEL's 88-FE, the others'
  // 21-7E).
  void character(unsigned set, unsigned code) {
    if (set == kAscii) {
      letter(char16_t(code & 0x7F));
      return;
    }
    ct::Marc8Code m = ct::marc8Code(set, code);
    if (!m.defined) return;
    if (m.combining) {
      if (m.ucs) marks_ += m.ucs;
    } else if (m.ucs) {
      letter(m.ucs);
    }
  }
  size_t graphicG0(size_t i) {
    const char16_t c = in_[i];
    if (g0_ == kEacc) {
      if (char16_t u = ct::eaccCodeAt(eacc_, in_, i)) {
        letter(u);
        return 3;
      }
      return 1;  // a broken code costs that code only
    }
    character(g0_, g0_ == kAnsel ? unsigned(c) | 0x80 : unsigned(c));
    return 1;
  }
  size_t graphicG1(size_t i) {
    const char16_t c = in_[i];
    if (c > 0xFF) return 1;  // no byte
    if (g1Eacc_ && c >= 0xA1 && c <= 0xFE) {
      char16_t low[3] = {char16_t(c & 0x7F), 0, 0};
      if (i + 3 <= in_.size() && in_[i + 1] >= 0xA1 && in_[i + 1] <= 0xFE && in_[i + 2] >= 0xA1 && in_[i + 2] <= 0xFE) {
        low[1] = char16_t(in_[i + 1] & 0x7F);
        low[2] = char16_t(in_[i + 2] & 0x7F);
        if (char16_t u = ct::eaccCodeAt(eacc_, u16v(low, 3), 0)) {
          letter(u);
          return 3;
        }
      }
      return 1;
    }
    // Bytes 80-A0 and FF are no G1 graphics; ANSEL's few controls among them (88, 89, 8D, 8E)
    // stand whatever set G1 holds.
    if (g1_ == kAnsel || c < 0xA1 || c == 0xFF) character(kAnsel, c);
    else character(g1_, c & 0x7F);
    return 1;
  }
  // A letter (any character that is no diacritic), then the diacritics that came before it.
  void letter(char16_t c) {
    if (marks_.size() == 1) {
      if (char16_t composite = latin1Composite(c, marks_[0])) {
        out_ += composite;
        marks_.clear();
        return;
      }
    }
    out_ += c;
    out_ += marks_;
    marks_.clear();
  }

  u16v in_;
  const char16_t* eacc_ = ct::unicodeOfEaccTable();
  u16 out_;
  u16 marks_;
  unsigned g0_ = kAscii, g1_ = kAnsel;
  bool g1Eacc_ = false;
};

}  // namespace

u16 decodeMarc8(u16v bytes, int* markerFlag) {
  if (markerFlag) {
    if (bytes.find(u"\x1B\x24\x31") != u16v::npos) *markerFlag = 3;
    else if (bytes.find(u"\x1B\x24\x24\x31") != u16v::npos) *markerFlag = 4;
  }
  return Marc8Decoder(bytes).decode();
}

}  // namespace loomkit::iso2709
