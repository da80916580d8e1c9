// What the bytes of one record show of their form: UTF-8 said in the leader and kept, MARC-8
// escapes, and ANSEL (MARC-8's extended Latin) told apart from the ANSI code page's bytes.
#include "iso2709_file_internal.h"

#include "codes/cvtcode_internal.h"
#include "iso/iso2709_internal.h"

#include <platform/words.h>

#include <cstring>

namespace loomkit::files {

namespace {

// The offset of the first byte above 7F from `i` on (`n` when there is none), passing ASCII
// eight bytes at a time: leaders, directories, tags, codes and numbers are most of a record.
size_t nextHigh(const unsigned char* p, size_t i, size_t n) {
  while (i + 8 <= n && !platform::words::anyByteHigh(platform::words::bytesAt(p + i))) i += 8;
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool leaderSaysUtf8(std::string_view bytes) { return bytes.size() > 9 && bytes[9] == 'a'; }

Utf8Count countUtf8(std::string_view bytes) {
  Utf8Count c;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = nextHigh(p, 0, n); i < n; i = nextHigh(p, i, n)) {
    const unsigned char b = p[i];
    // Well-formed sequences only: no overlong forms, no surrogates, nothing above U+10FFFF.
    int follow = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) follow = 1;
    else if (b >= 0xE0 && b <= 0xEF) follow = 2, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    else if (b >= 0xF0 && b <= 0xF4) follow = 3, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    bool whole = follow > 0 && i + size_t(follow) < n && p[i + 1] >= lo && p[i + 1] <= hi;
    for (int k = 2; whole && k <= follow; ++k) whole = p[i + size_t(k)] >= 0x80 && p[i + size_t(k)] <= 0xBF;
    if (whole) {
      ++c.sequences;
      i += size_t(follow) + 1;
    } else {
      ++c.stray;
      ++i;
    }
  }
  return c;
}

Escapes escapesIn(std::string_view bytes) {
  Escapes found = Escapes::None;
  const char* b = bytes.data();
  const size_t n = bytes.size();
  auto at = [&](size_t k, char c) { return k < n && b[k] == c; };
  for (size_t i = 0;;) {
    const void* hit = i < n ? std::memchr(b + i, 0x1B, n - i) : nullptr;
    if (!hit) return found;
    i = size_t(static_cast<const char*>(hit) - b);
    // The suite's EACC form opens its runs with ESC $ 1 or ESC $ $ 1 and closes them with
    // ESC ( B or ESC ( ( B; MARC-8 uses the first and the third for EACC too. Any other
    // sequence is MARC-8's alone; an ESC that starts none is a stray control character.
    const char mark = at(i + 1, '$') ? '$' : at(i + 1, '(') ? '(' : 0;
    const char final = mark == '$' ? '1' : 'B';
    const size_t doubled = mark && at(i + 2, mark) ? 1 : 0;
    if (mark && at(i + 2 + doubled, final)) {
      if (mark == '$') found = Escapes::Eacc;
      i += 3 + doubled;
      continue;
    }
    if (iso2709::escapeLength(bytes, i)) return Escapes::Other;
    ++i;
  }
}

namespace {

// How the runs of bytes above 7F of a record read as ANSEL.
struct AnselSigns {
  bool fits = true;           // every such byte is an ANSEL character, in runs of at most four
  bool oddRun = false;        // a run of odd length before printable ASCII: a diacritic before its letter
  bool diaeresisU = false;    // a lone E8 before "u": the suite's own form of U+00FC too
  bool evenNonMarks = false;  // a run of even length that holds more than combining marks
};

AnselSigns anselSigns(std::string_view bytes) {
  AnselSigns s;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = nextHigh(p, 0, n); i < n; i = nextHigh(p, i, n)) {
    size_t j = i;
    bool marksOnly = true;
    for (; j < n && p[j] >= 0x80; ++j) {
      // Stacked diacritics and a letter of the set give runs of two or three; GBK text gives
      // longer ones.
      if (j - i >= 4 || !codetables::marc8Code('E', p[j]).defined) {
        s.fits = false;
        return s;
      }
      marksOnly = marksOnly && codetables::marc8Code('E', p[j]).combining;
    }
    const size_t length = j - i;
    // Only a run before a printable ASCII byte tells: one before a terminator, a delimiter or
    // the record's end may as well be a GBK character cut in two.
    if (length % 2 == 1 && j < n && p[j] >= 0x20 && p[j] < 0x7F) {
      if (length == 1 && p[i] == 0xE8 && p[j] == 'u') s.diaeresisU = true;
      else s.oddRun = true;
    } else if (length % 2 == 0 && !marksOnly) {
      s.evenNonMarks = true;
    }
    i = j;
  }
  return s;
}

}  // namespace

bool anselAmongAnsi(std::string_view bytes, bool eaccRuns) {
  // GBK text pairs its bytes: its runs above 7F are of even length, and a byte above 7F before
  // an ASCII byte comes only from characters outside GB 2312, which the suite writes rarely.
  // ANSEL puts each diacritic before its letter. E8 75 is ü in both the suite's EACC form and
  // ANSEL (and a GBK character besides): it counts as ANSEL only in a record without EACC runs
  // whose other runs could all be diacritics, so that the suite's own records (ü beside · or
  // ×, GBK pairs) read as they always have.
  AnselSigns s = anselSigns(bytes);
  if (!s.fits) return false;
  return s.oddRun || (s.diaeresisU && !eaccRuns && !s.evenNonMarks);
}

bool anselShaped(std::string_view bytes) {
  AnselSigns s = anselSigns(bytes);
  return s.fits && (s.oddRun || s.diaeresisU);
}

}  // namespace loomkit::files
