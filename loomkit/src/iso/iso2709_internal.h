// ISO 2709 conversion in memory, as string-based cores (private to the toolkit).
//
// CMarcFile's buffer methods (Iso2Jinei, Jinei2Iso, CvtCharset, RecomputeIsoDirectory,
// DecodeEaccRuns) and the file reader and writer are thin shells over these functions: they
// work on strings and never write past anything, and the shells copy a result out only when
// it fits the caller's buffer.
#pragma once

#include <platform/text.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class CMarc;
struct Iso2709Extent;
namespace xml {
class FlatTree;
class Node;
}

namespace loomkit::iso2709 {

using u16 = std::u16string;
using u16v = std::u16string_view;

constexpr char16_t kFieldEnd = 0x1E;     // field terminator
constexpr char16_t kRecordEnd = 0x1D;    // record terminator
constexpr char16_t kDelimiter = 0x1F;    // subfield delimiter
constexpr size_t kLeaderLength = 24;
constexpr size_t kEntryLength = 12;
/// A field is cut to this many units (bytes in a byte form) when it has this many or more.
constexpr size_t kFieldCut = 9990;
/// The longest record the five-digit length column can give.
constexpr size_t kMaxRecord = 99999;
/// Budget of the internal record text (its end tags not counted).
constexpr size_t kTextBudget = 99999;
constexpr size_t kNoLimit = size_t(-1);

/// \brief True for the characters that end text, a record, a field or a subfield (U+0000,
/// U+001D, U+001E, U+001F): inside content they are written as blanks.
constexpr bool breaksFrame(char16_t c) { return c == 0 || (c >= kRecordEnd && c <= kDelimiter); }

/// \brief True for a control field's tag: its first two characters are "00" or "-0".
bool isControlTag(u16v tag);

using platform::isHighSurrogate;
using platform::isLowSurrogate;

/// \brief Room for a record's bytes (or units) that a writer keeps (one per thread) from
/// record to record and never clears: only what is written is read.
template <class T>
class RoomOf {
 public:
  T* data() { return room_.get(); }
  const T* data() const { return room_.get(); }
  /// \brief Makes room for `size` items, keeping the first `keep`.
  T* reserve(size_t size, size_t keep) {
    if (size > size_) {
      size_t grown = size > 2 * size_ ? size : 2 * size_;
      auto bigger = std::make_unique_for_overwrite<T[]>(grown);
      if (keep) __builtin_memcpy(bigger.get(), room_.get(), keep * sizeof(T));
      room_ = std::move(bigger);
      size_ = grown;
    }
    return room_.get();
  }

 private:
  std::unique_ptr<T[]> room_;
  size_t size_ = 0;
};
using Room = RoomOf<char>;
using UnitRoom = RoomOf<char16_t>;

/// \brief Writes `value` as `width` decimal digits with leading zeros over s[at..at+width).
template <class Text>
void putDigits(Text&& s, size_t at, size_t value, int width) {
  using Unit = std::remove_cvref_t<decltype(s[0])>;
  for (int i = width - 1; i >= 0; --i) {
    s[at + size_t(i)] = Unit('0' + value % 10);
    value /= 10;
  }
}

/// \brief Bubble-sorts the 12-character directory entries (between position 24 and the first
/// U+001E) by their 5-character starting position, ordinal, until a pass makes no swap.
void sortDirectory(char16_t* record, size_t length);

/// \brief One ISO 2709 record (UTF-16) to internal record text. The text stays within
/// `capacity` units with its terminating NUL, cut like the 99,999 budget so that it stays
/// well-formed; empty when not even the header and "</marc>" fit. `extent`, when given, is
/// told what the text keeps of the record.
u16 isoToJinei(u16 record, size_t capacity = kNoLimit, Iso2709Extent* extent = nullptr);
/// \brief The same into `text` (replacing what it held, keeping its room), the record's
/// directory sorted in place.
void isoToJineiInto(u16& record, size_t capacity, u16& text, Iso2709Extent* extent = nullptr);

/// \brief The same record (its directory sorted in place) built straight into `tree`'s steps:
/// the very tree that loading isoToJinei's text gives, for a record whose units below U+0020 are all blanked (as the
/// file reader blanks them) save the structure marks and escapes. Answers the text's length,
/// 0 (the tree then unfinished) when not even an empty record fits. `extent` as for
/// isoToJinei.
size_t isoToFlat(u16& record, size_t capacity, xml::FlatTree& tree, Iso2709Extent* extent = nullptr);

/// \brief The record as UTF-16 ISO 2709 text: fields in document order, fields of 9,990 units
/// or more cut to 9,990 (9,989 rather than split a surrogate pair), trailing fields dropped
/// until the record is at most 99,999 units, the content escape undone. Empty when the
/// record has no root or no header. `root` is the record's root element (a null handle when
/// it has none).
u16 jineiToIso(const xml::Node& root);
/// \brief The same from a record held as a flat tree (CMarc keeps one until its nodes are
/// needed), `tree` a complete one.
u16 jineiToIso(const xml::FlatTree& tree);
/// \brief The record's bytes in code page 936 (0 or 936) or UTF-8 (65001) straight from its
/// tree: what jineiToIso and codePageRecordBytes give together, and `units` the length of
/// jineiToIso's record. Empty when the record needs their way (a field or the record to cut,
/// a character the 936 table lacks, no leader, another code page); `units` is then unset.
std::string jineiToBytes(const xml::Node& root, int codePage, size_t& units);
std::string jineiToBytes(const xml::FlatTree& tree, int codePage, size_t& units);

/// How a field of a byte record may be cut without breaking a character.
enum class CutRule {
  Plain,     // any byte
  LeadByte,  // never after a lead byte of a double-byte code page (GBK)
  Utf8,      // never inside a UTF-8 sequence
  Eacc,      // never inside an EACC code or escape; an open run is closed before the cut
};

/// \brief Rewrites the base address, the directory's length and start columns and the record
/// length of a byte record in place. Fields of 9,990 bytes or more are cut by the rule; whole
/// trailing fields are dropped until the record is at most 99,999 bytes. The directory
/// entries are expected in data order. Returns the new length (bytes no longer needed are
/// removed from the string).
size_t recomputeIsoDirectory(std::string& bytes, CutRule rule);

/// \brief The escape-in and escape-out of a marker flag: ESC $ 1 / ESC ( B for 3, ESC $ $ 1 /
/// ESC ( ( B for any other value.
std::string_view eaccEscapeIn(int markerFlag);
std::string_view eaccEscapeOut(int markerFlag);

/// \brief The EACC bytes of a UTF-16 ISO 2709 record, the directory recomputed. Empty when
/// the result is longer than `limit` bytes. The record is composed first (normalization form
/// C, as code page 936 is written); `replaced`, when given, is told how many characters had no
/// form and were written as "?".
std::string eaccRecordBytes(u16v record, int markerFlag, size_t limit = kNoLimit, size_t* replaced = nullptr);

/// \brief The bytes of a UTF-16 ISO 2709 record in a code page (0 = 936, 65001 UTF-8, ...),
/// the directory recomputed. Empty when the code page is unknown or the result is longer than
/// `limit` bytes. `replaced`, when given, is told how many characters had no form in the code
/// page and were written as "?".
std::string codePageRecordBytes(u16v record, int codePage, size_t limit = kNoLimit, size_t* replaced = nullptr);

/// \brief The length of the MARC-8 escape sequence at text[i] (an ESC), in a text of bytes or of
/// units: ESC, at most three intermediate units 21-2F, a final unit 30-7E. 0 when none stands
/// there.
template <class Text>
size_t escapeLength(const Text& text, size_t i) {
  auto unit = [&](size_t k) { return unsigned(std::make_unsigned_t<std::remove_cvref_t<decltype(text[k])>>(text[k])); };
  size_t k = i + 1;
  while (k < text.size() && k - i <= 3 && unit(k) >= 0x21 && unit(k) <= 0x2F) ++k;
  return k < text.size() && unit(k) >= 0x30 && unit(k) <= 0x7E ? k + 1 - i : 0;
}

/// \brief Decodes a MARC-8 record given one unit per byte (its bytes widened one to one): the
/// leader and directory (up to the first field terminator) stay as they are; in the data, G0
/// starts as ASCII and G1 as ANSEL in every field and subfield, escape sequences designate the
/// other graphic sets (EACC, Greek, Cyrillic, Hebrew, Arabic, subscripts, superscripts) into G0
/// or G1, and each diacritic, which MARC-8 puts before its letter, follows the letter. A letter
/// with one diacritic that Latin-1 holds as one character becomes that character (as yaz's
/// "marc8s" gives it). EACC codes are read as decodeEaccRuns reads them; codes a set lacks,
/// DEL and a diacritic with no letter after it in its subfield are dropped. `markerFlag` is set
/// to 3 or 4 when an EACC escape-in stands in the record.
u16 decodeMarc8(u16v bytes, int* markerFlag = nullptr);

/// \brief Decodes the EACC runs of a widened record. A run reaches from its escape-in to its
/// escape-out or to the next field or record terminator, whichever comes first; units that
/// cannot belong to an EACC code (terminators, delimiters, blanks) pass through. Outside the
/// runs U+9465 (E8 75 read as GBK) becomes U+00FC. `markerFlag` is set to 3 or 4 when a run
/// was found; without any escape-in the text comes back unchanged.
u16 decodeEaccRuns(u16v text, int* markerFlag = nullptr);

}  // namespace loomkit::iso2709
