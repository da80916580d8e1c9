// Code tables inside the toolkit: the embedded texts and the lookups over them.
//
// The tables are text (lines ended by CR LF, the whole text ended by two NUL bytes). Each
// lookup answers as "the first line that matches" would, through an index built once per
// process over the line starts; the texts themselves are never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace loomkit::codetables {

enum Table { Codes = 0, Latin = 1, Pinyin = 2 };

/// The library's resources carry the tables by type and id: "Codes" is CODETABLE 5000,
/// "Latin" CODETABLE 5005, "Pinyin" PINYINTABLE 5001; the reader's table of the other MARC-8
/// graphic sets is CODETABLE 5010.
enum ResourceType { CODETABLE, PINYINTABLE };

struct TableResource {
  ResourceType type;
  int32_t id;
};

/// \brief The resource that carries a table.
constexpr TableResource resourceOf(Table t) {
  switch (t) {
    case Codes: return {CODETABLE, 5000};
    case Latin: return {CODETABLE, 5005};
    case Pinyin: return {PINYINTABLE, 5001};
  }
  return {CODETABLE, 0};
}

struct Embedded {
  const char* begin;
  size_t length;  // without the two closing NULs
};

/// \brief The embedded text of the resource of that type and id; {nullptr, 0} when the
/// library carries none (defined in res/tables.cpp).
Embedded embeddedTable(ResourceType type, int32_t id);

constexpr TableResource kMarc8Resource = {CODETABLE, 5010};

/// \brief The table text, NUL-terminated.
std::string_view tableText(Table t);

/// \brief The three EACC bytes (b1 << 16 | b2 << 8 | b3) of the first "Codes" line whose UCS-2
/// column is `c`, or 0 when none has it.
uint32_t eaccOf(char16_t c);
/// \brief The whole of eaccOf as a table of 0x10000 entries, for loops over many characters.
const uint32_t* eaccTable();
/// \brief The UCS-2 code of the "Codes" line for the EACC bytes, or 0 when there is none.
char16_t unicodeOfEacc(unsigned b1, unsigned b2, unsigned b3);
/// \brief The whole of unicodeOfEacc as a table, for loops over many codes: the entry of bytes
/// b1 b2 b3 (each 21-7E) stands at eaccIndex(b1, b2, b3).
const char16_t* unicodeOfEaccTable();
constexpr size_t eaccIndex(unsigned b1, unsigned b2, unsigned b3) {
  return ((b1 - 0x21) * 94 + (b2 - 0x21)) * 94 + (b3 - 0x21);
}
/// \brief The character of the EACC code in text[i..i+3) (three units 21-7E) in `table`
/// (unicodeOfEaccTable()), 0 when the units are no code of it.
inline char16_t eaccCodeAt(const char16_t* table, std::u16string_view text, size_t i) {
  auto isEacc = [](char16_t c) { return c >= 0x21 && c <= 0x7E; };
  if (i + 3 > text.size() || !isEacc(text[i]) || !isEacc(text[i + 1]) || !isEacc(text[i + 2])) return 0;
  return table[eaccIndex(text[i], text[i + 1], text[i + 2])];
}
/// \brief The Unicode column of the "Latin" line for an extended-Latin byte, or 0.
char16_t unicodeOfLatin(unsigned char b);
/// \brief The "Pinyin" line of a GBK character after its two bytes ("     kao;yu"), without
/// its line end; empty when the bytes are not exactly one two-byte character with a line.
std::string_view pinyinLine(std::string_view gbkCharacter);
/// \brief The same for a UTF-16 character, converted to code page 936 first.
std::string_view pinyinLineFor(char16_t c);

/// A character of one of MARC-8's graphic sets besides ASCII and EACC.
struct Marc8Code {
  char16_t ucs = 0;        // its UCS-2 code; 0 for a code that gives no character of its own
  bool combining = false;  // a diacritic, which MARC-8 puts before its letter
  bool defined = false;    // the set has the code at all
};
/// \brief The code `code` of the set whose escape sequences end in `final`: 'E' ANSEL (codes
/// 88-FE), 'g' Greek symbols, 'b' subscripts, 'p' superscripts, '2' Hebrew, 'N' and 'Q' Basic
/// and Extended Cyrillic, '3' and '4' Basic and Extended Arabic, 'S' Greek (codes 21-7E).
/// Undefined for any other set or code. From the "MARC-8" table, read once.
Marc8Code marc8Code(unsigned final, unsigned code);
/// \brief Whether `final` names one of the sets marc8Code knows.
bool isMarc8Set(unsigned final);

/// \brief The EACC form of every UTF-16 unit, as the ISO 2709 writer gives it: a value of
/// 0x10000 or more is the three EACC bytes of a "Codes" character (b1 << 16 | b2 << 8 | b3), one
/// of 0x100 or more two bytes (lead << 8 | trail), any other one byte. ASCII is itself, U+00FC
/// the bytes E8 75; every other character outside the table has the bytes code page 936
/// writes it in (its own, or those of another form of it: platform::narrowByTable), and is
/// "?" where the code page holds no form of it (surrogates included).
const uint32_t* eaccFormTable();
/// Set in an entry of eaccFormTable, beside its bytes, for a character that composition
/// (platform::composed) may change: a record that holds one is composed before it is written.
constexpr uint32_t kComposeFirst = 0x80000000u;

/// \brief One character to EACC as the ISO 2709 writer gives it (eaccFormTable). Returns the
/// byte count (1-3).
int unicodeToEacc(char16_t c, char out[3]);

}  // namespace loomkit::codetables
