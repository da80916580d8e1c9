// EACC in ISO 2709 records: the writer (runs of 3-byte codes between escape sequences) and
// the decoding of such runs in a record read back.
#include <loomkit/MarcFile.h>

#include "cvtcode_internal.h"
#include "iso/iso2709_internal.h"

#include <platform/codepage.h>
#include <platform/words.h>

#include <algorithm>
#include <cstring>

namespace loomkit::iso2709 {
namespace {

constexpr std::string_view kInShort = "\x1B\x24\x31";           // ESC $ 1
constexpr std::string_view kOutShort = "\x1B\x28\x42";          // ESC ( B
constexpr std::string_view kInLong = "\x1B\x24\x24\x31";        // ESC $ $ 1
constexpr std::string_view kOutLong = "\x1B\x28\x28\x42";       // ESC ( ( B
constexpr u16v kInShortW = u"\x1B\x24\x31";
constexpr u16v kInLongW = u"\x1B\x24\x24\x31";

bool isEaccUnit(char16_t c) { return c >= 0x21 && c <= 0x7E; }

// Whether an escape sequence selects EACC (ESC $ 1, ESC $ $ 1 and the other designations of
// the multibyte set): its first intermediate "$", its final "1".
bool selectsEacc(u16v sequence) { return sequence.size() >= 3 && sequence[1] == u'$' && sequence.back() == u'1'; }

}  // namespace

std::string_view eaccEscapeIn(int markerFlag) { return markerFlag == 3 ? kInShort : kInLong; }
std::string_view eaccEscapeOut(int markerFlag) { return markerFlag == 3 ? kOutShort : kOutLong; }

namespace {

// The EACC form of a record's characters, written at `p` (room for the worst case: per
// character an escape and at most three bytes, and the escape-out of a last run); the end of
// what was written, `noForm` counting the characters written as "?". Null, for a record not
// yet `composed`, when it holds a character that composition may change.
char* eaccCharacters(u16v record, bool composed, std::string_view in, std::string_view outEsc, char* p,
                     size_t& noForm) {
  bool inRun = false;
  const uint32_t* form = codetables::eaccFormTable();
  const size_t n = record.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t c = record[i];
    uint32_t e = form[c];
    if (e >= 0x10000) {
      if (e & codetables::kComposeFirst) {
        if (!composed) return nullptr;
        e &= ~codetables::kComposeFirst;
      }
      if (e >= 0x10000) {  // a "Codes" character: its three bytes inside a run
        if (!inRun) p = std::copy(in.begin(), in.end(), p);
        inRun = true;
        p[0] = char(e >> 16), p[1] = char(e >> 8), p[2] = char(e);
        p += 3;
        continue;
      }
    }
    if (inRun) {
      p = std::copy(outEsc.begin(), outEsc.end(), p);
      inRun = false;
    }
    // An escape in the content would open or close a run when read back: it goes as a blank.
    // A surrogate pair is one character that code page 936 lacks: one "?" (e is "?").
    if (c == 0x1B) e = ' ';
    else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(record[i + 1])) ++i;
    if (e == '?' && c != u'?') ++noForm;
    if (e >= 0x100) *p++ = char(e >> 8);
    *p++ = char(e);
  }
  if (inRun) p = std::copy(outEsc.begin(), outEsc.end(), p);  // a record without its terminator still closes its run
  return p;
}

}  // namespace

std::string eaccRecordBytes(u16v record, int markerFlag, size_t limit, size_t* replaced) {
  std::string_view in = eaccEscapeIn(markerFlag), outEsc = eaccEscapeOut(markerFlag);
  // The room is kept from record to record and never cleared: only what is written is read.
  thread_local Room room;
  size_t noForm = 0;
  char* start = room.reserve(record.size() * (4 + 3) + 4, 0);
  char* end = eaccCharacters(record, false, in, outEsc, start, noForm);
  std::u16string composedRoom;
  if (!end) {
    // Letters that come decomposed have their EACC or GBK form composed, as code page 936 is
    // written; only a record that holds a character composition may change pays for it.
    record = platform::composed(record, composedRoom);
    noForm = 0;
    start = room.reserve(record.size() * (4 + 3) + 4, 0);
    end = eaccCharacters(record, true, in, outEsc, start, noForm);
  }
  std::string out(start, size_t(end - start));
  recomputeIsoDirectory(out, CutRule::Eacc);
  if (out.size() > limit) return {};
  if (replaced) *replaced = noForm;
  return out;
}

u16 decodeEaccRuns(u16v text, int* markerFlag) {
  // Which escape-in the record holds: ESC $ 1 anywhere, else ESC $ $ 1.
  int flag = 0;
  for (size_t at = platform::words::findUnit(text, 0x1B); at != u16v::npos && flag != 3;
       at = platform::words::findUnit(text, 0x1B, at + 1)) {
    if (text.substr(at, kInShortW.size()) == kInShortW) flag = 3;
    else if (text.substr(at, kInLongW.size()) == kInLongW) flag = 4;
  }
  if (!flag) return u16(text);
  if (markerFlag) *markerFlag = flag;

  // Each unit outside a run gives one unit and a run never gives more than it holds, so the
  // text is written straight into a buffer of the input's size.
  const char16_t* table = codetables::unicodeOfEaccTable();
  u16 result(text.size(), u'\0');
  char16_t* o = result.data();
  const size_t n = text.size();
  bool inRun = false;
  for (size_t i = 0; i < n;) {
    char16_t c = text[i];
    if (c == 0x1B) {
      // Every escape sequence goes: one that selects EACC opens a run (or keeps it open), any
      // other ends it, and what follows is read as the bytes it is (other MARC-8 sets are not
      // decoded). An ESC that starts no sequence goes too.
      size_t length = escapeLength(text, i);
      if (length) inRun = selectsEacc(text.substr(i, length));
      i += length ? length : 1;
      continue;
    }
    if (!inRun) {
      // Outside the runs, up to the next escape, as it stands, but that the two bytes E8 75
      // that the writer gives for U+00FC come back from the widening as the GBK character
      // U+9465.
      size_t end = platform::words::findUnit(text, 0x1B, i);
      if (end == u16v::npos) end = n;
      const u16v plain = text.substr(i, end - i);
      std::copy(plain.begin(), plain.end(), o);
      for (size_t k = platform::words::findUnit(plain, 0x9465); k != u16v::npos; k = platform::words::findUnit(plain, 0x9465, k + 1))
        o[k] = 0x00FC;
      o += plain.size();
      i = end;
      continue;
    }
    if (c == kFieldEnd || c == kRecordEnd) {  // fields always begin outside a run
      inRun = false;
      continue;
    }
    if (c == kDelimiter) {
      // A delimiter ends the run, and the unit after it is the subfield's code as it stands; the
      // subfield's text is read from outside a run, as it is when a run was closed before it.
      *o++ = c;
      ++i;
      if (i < n && text[i] != 0x1B && text[i] != kFieldEnd && text[i] != kRecordEnd && text[i] != kDelimiter)
        *o++ = text[i++];
      inRun = false;
      continue;
    }
    // EACC codes three units at a time; units that cannot be part of a code (blanks) pass
    // through. Where three units are no code of the table (a unit lost or added in transit, a
    // code missing from the table), one unit is dropped and the next unit tried as the start of
    // a code, so that a broken code costs that code only and the run reads on from the next
    // valid one.
    if (!isEaccUnit(c)) {
      *o++ = c;
      ++i;
      continue;
    }
    if (char16_t u = codetables::eaccCodeAt(table, text, i)) {
      *o++ = u;
      i += 3;
      // A run is mostly codes, one after another: on while they are.
      while (char16_t next = codetables::eaccCodeAt(table, text, i)) {
        *o++ = next;
        i += 3;
      }
      continue;
    }
    ++i;
  }
  result.resize(size_t(o - result.data()));
  return result;
}

}  // namespace loomkit::iso2709

namespace iso = loomkit::iso2709;

int32_t CMarcFile::DecodeEaccRuns(char16_t* text, int32_t length) {
  if (!text || length <= 0) return length < 0 ? 0 : length;
  int flag = markerFlag;
  iso::u16 decoded = iso::decodeEaccRuns(iso::u16v(text, size_t(length)), &flag);
  if (decoded.size() >= size_t(length)) return length;  // no run: the text stays as it is
  markerFlag = flag;
  std::memcpy(text, decoded.data(), decoded.size() * sizeof(char16_t));
  text[decoded.size()] = 0;
  return int32_t(decoded.size());
}
