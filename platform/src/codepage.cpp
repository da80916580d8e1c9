#include <platform/codepage.h>
#include <platform/text.h>
#include <platform/words.h>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// Decoding never stops: every byte sequence the code page does not map becomes one U+FFFD.
void toUReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                    UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset/close/clone: nothing to write
  static const UChar fffd = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &fffd, 1, 0, err);
}

// Characters written as "?" by this thread's converters in the conversion under way.
thread_local size_t tlReplaced = 0;

// Encoding never stops either: a character the converter cannot write takes the bytes that
// `context` (a table of 65,536 byte pairs, or null) holds for it, else "?", which is counted.
// As ICU's own callback, an unassigned default-ignorable character is written as nothing.
void fromUReplacement(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 cp,
                      UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset/close/clone: nothing to write
  *err = U_ZERO_ERROR;
  if (reason == UCNV_UNASSIGNED) {
    if (context && cp < 0x10000) {
      if (uint16_t bytes = static_cast<const uint16_t*>(context)[cp]) {
        const char b[2] = {char(bytes >> 8), char(bytes & 0xFF)};
        ucnv_cbFromUWriteBytes(args, bytes >= 0x100 ? b : b + 1, bytes >= 0x100 ? 2 : 1, 0, err);
        return;
      }
    }
    if (u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return;
  }
  ++tlReplaced;
  ucnv_cbFromUWriteBytes(args, "?", 1, 0, err);
}

struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// The ICU converter of a code page, as ICU gives it (callbacks that stop at the first
// character or bytes it cannot convert); null when ICU has none.
UConverter* openPlain(int cp) {
  std::string names[3];
  if (cp == CP_ACP || cp == CP_GBK) {
    names[0] = "windows-936-2000";
  } else if (cp == CP_LATIN1) {
    names[0] = "ISO-8859-1";
  } else if (cp == 20127) {
    names[0] = "US-ASCII";
  } else {
    names[0] = "windows-" + std::to_string(cp);
    names[1] = "cp" + std::to_string(cp);
    names[2] = "ibm-" + std::to_string(cp);
  }
  for (auto& n : names) {
    if (n.empty()) continue;
    UErrorCode err = U_ZERO_ERROR;
    UConverter* c = ucnv_open(n.c_str(), &err);
    if (U_SUCCESS(err) && c) {
      UErrorCode e = U_ZERO_ERROR;
      ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
      e = U_ZERO_ERROR;
      ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
      return c;
    }
    if (c) ucnv_close(c);
  }
  return nullptr;
}

const uint16_t* equivalents936();

// A converter for the conversions: U+FFFD for what it cannot read, "?" (or, in code page 936,
// an equivalent) for what it cannot write.
UConverter* openConverter(int cp) {
  UConverter* c = openPlain(cp);
  if (!c) return nullptr;
  UErrorCode e = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, toUReplacement, nullptr, nullptr, nullptr, &e);
  e = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c, fromUReplacement, cp == CP_ACP || cp == CP_GBK ? equivalents936() : nullptr, nullptr,
                        nullptr, &e);
  return c;
}

// ICU converters are not thread-safe; each thread keeps its own, opened on first use.
UConverter* converter(int cp) {
  thread_local std::map<int, ConverterPtr> cache;
  if (cp == CP_GBK) cp = CP_ACP;
  auto it = cache.find(cp);
  if (it != cache.end()) return it->second.get();
  UConverter* c = openConverter(cp);
  cache.emplace(cp, ConverterPtr(c));
  return c;
}

// Characters that code page 936 holds in the form of another and that ICU's table of it
// lacks even among its fallbacks. U+30FB (katakana middle dot) is GB 2312's middle dot A1A4
// in GB 2312's own mapping, which is why EACC tables and other sources give U+30FB for it.
constexpr struct {
  char16_t character;
  uint16_t bytes;
} kEquivalents936[] = {{0x30FB, 0xA1A4}};

// Whether a text made of `c` and other such characters is in normalization form C whatever
// they are: the character composes with nothing, decomposes into nothing and is never
// reordered.
bool nfcInert(char16_t c) {
  return u_getCombiningClass(c) == 0 && u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
}

// Code page 936 by table. GBK is stateless, so a text converts character by character;
// the tables hold what ICU's own converter gives for each byte pair, single byte and BMP
// character on its own, built once: for a character, its own bytes, else its fallback (where
// ICU has one that is no control byte), else its equivalent (kEquivalents936). A text with
// anything the tables do not settle (a lead byte without a mapped trail, an unmapped byte, a
// surrogate, a character with no form, one that composition may change) goes through ICU
// whole, composed first (composer936), so the result is always that of the converter.
// The tables of each way are built when that way is first taken: a program that only reads
// code page 936 (or only writes it) does not wait for the other's.
class Gbk936Reading {
 public:
  static const Gbk936Reading& get() {
    static const Gbk936Reading tables;
    return tables;
  }

  bool decode(std::string_view in, std::u16string& out) const {
    out.resize(in.size());
    char16_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (size_t i = 0, n = in.size(); i < n;) {
      unsigned b = p[i];
      if (b < 0x80) {
        // Whole words of a long run (a leader, a directory), then the rest of the run (the
        // codes and numbers between CJK text are runs of a few bytes) byte by byte.
        words::widenAsciiRun(p, i, n, o);
        for (; i < n && p[i] < 0x80; ++i) *o++ = char16_t(p[i]);
      } else if (single_[b - 0x80]) {
        *o++ = single_[b - 0x80];
        ++i;
      } else {
        // Double-byte characters come in runs (CJK text): on while they do.
        const size_t last = n - 1;
        do {
          if (i >= last) return false;
          const char16_t c = pair_[(b << 8) | p[i + 1]];
          if (!c) return false;
          *o++ = c;
          i += 2;
        } while (i < n && lead_[b = p[i]]);
      }
    }
    out.resize(size_t(o - out.data()));
    return true;
  }

 private:
  Gbk936Reading() : pair_(65536, 0) {
    ConverterPtr c(openPlain(CP_ACP));
    if (!c) return;
    auto toU = [&](const char* bytes, int32_t n) {
      UChar buf[8];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetToUnicode(c.get());
      int32_t k = ucnv_toUChars(c.get(), buf, 8, bytes, n, &err);
      return U_SUCCESS(err) ? std::u16string(reinterpret_cast<char16_t*>(buf), size_t(k)) : std::u16string();
    };
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
      // A byte of its own: one character alone, and the same before a letter.
      const char one[2] = {char(b), 'A'};
      std::u16string alone = toU(one, 1);
      if (alone.size() == 1 && alone[0] != 0xFFFD && toU(one, 2) == alone + u'A') single_[b - 0x80] = alone[0];
    }
    for (unsigned b = 0x80; b <= 0xFF; ++b) lead_[b] = !single_[b - 0x80];
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      if (single_[lead - 0x80]) continue;
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        const char two[2] = {char(lead), char(trail)};
        std::u16string u = toU(two, 2);
        if (u.size() == 1 && u[0] != 0xFFFD && !(u[0] >= 0xD800 && u[0] <= 0xDFFF)) pair_[(lead << 8) | trail] = u[0];
      }
    }
  }

  char16_t single_[128] = {};
  // Whether a byte starts a double-byte character (is above 7F and no character alone).
  bool lead_[256] = {};
  std::vector<char16_t> pair_;
};

class Gbk936Writing {
 public:
  static const Gbk936Writing& get() {
    static const Gbk936Writing tables;
    return tables;
  }

  // Appends the bytes of `in` to `out`; false, with `out` as it was, when the table lacks
  // one of its characters.
  bool encode(std::u16string_view in, std::string& out) const {
    const size_t at = out.size();
    out.resize(at + in.size() * 2);
    char* end = encodeInto(in, out.data() + at);
    out.resize(end ? size_t(end - out.data()) : at);
    return end != nullptr;
  }

  // Writes the bytes of `in` at `o` (room for two a unit): the end of what was written, or
  // null when the table lacks one of its characters.
  char* encodeInto(std::u16string_view in, char* o) const {
    for (size_t i = 0, n = in.size(); i < n;) {
      char16_t c = in[i++];
      uint16_t bytes = narrow_[c];
      if (!bytes) return nullptr;
      if (bytes >= 0x100) {
        *o++ = char(bytes >> 8);
        *o++ = char(bytes & 0xFF);
        continue;
      }
      *o++ = char(bytes);
      if (c >= 0x80 || !asciiSame_) continue;
      // After an ASCII character, more ASCII four at a time (U+0000 excepted, which the
      // table does not settle).
      words::narrowAsciiRun<true>(in.data(), i, n, o);
    }
    return o;
  }

  // Whether composition can change nothing at `c` (see composer936).
  bool keepsComposed(char16_t c) const { return nfcInert(c) || (kept_ && !uset_contains(kept_, c)); }

  ~Gbk936Writing() {
    if (composer_) unorm2_close(composer_);
    if (kept_) uset_close(kept_);
  }

 private:
  Gbk936Writing() : narrow_(65536, 0), equivalents_(65536, 0) {
    ConverterPtr c(openPlain(CP_ACP)), fallbacks(openPlain(CP_ACP));
    if (!c || !fallbacks) return;
    ucnv_setFallback(fallbacks.get(), true);
    // The bytes of one character, 0 when the converter has none (or only a form the table
    // cannot hold: a zero byte, or a control byte, which would break a record's frame).
    auto bytesOf = [](UConverter* conv, unsigned u, bool controls) -> uint16_t {
      const UChar ch = UChar(u);
      char buf[8];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetFromUnicode(conv);
      int32_t k = ucnv_fromUChars(conv, buf, 8, &ch, 1, &err);
      if (U_FAILURE(err) || k < 1 || k > 2 || (k == 2 && uint8_t(buf[0]) < 0x80) || buf[0] == 0) return 0;
      if (!controls && k == 1 && (uint8_t(buf[0]) < 0x20 || buf[0] == 0x7F)) return 0;
      return k == 1 ? uint8_t(buf[0]) : uint16_t((uint8_t(buf[0]) << 8) | uint8_t(buf[1]));
    };
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    // Composition leaves alone what the code page holds itself: the few compatibility
    // ideographs with bytes of their own keep them, rather than take those of the unified
    // ideograph they stand for.
    kept_ = uset_open(0, 0x10FFFF);
    for (unsigned u = 0; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      uint16_t bytes = bytesOf(c.get(), u, true);
      const bool own = bytes != 0;
      if (!own) equivalents_[u] = bytes = bytesOf(fallbacks.get(), u, false);
      bool inert = nfcInert(char16_t(u));
      if (own && !inert) {
        uset_remove(kept_, UChar32(u));
        inert = true;
      }
      // A zero byte is not in the table's range: U+0000 goes through ICU.
      if (inert) narrow_[u] = bytes;
    }
    for (const auto& e : kEquivalents936) {
      if (equivalents_[e.character] || narrow_[e.character]) continue;
      equivalents_[e.character] = e.bytes;
      if (nfcInert(e.character)) narrow_[e.character] = e.bytes;
    }
    uset_freeze(kept_);
    if (U_SUCCESS(err)) composer_ = unorm2_openFiltered(nfc, kept_, &err);
    if (U_FAILURE(err)) composer_ = nullptr;
    asciiSame_ = true;
    for (unsigned u = 1; u < 0x80; ++u) asciiSame_ = asciiSame_ && narrow_[u] == u;
  }

  // Whether U+0001-U+007F are their own bytes (they are in every 936 table ICU has).
  bool asciiSame_ = false;
  std::vector<uint16_t> narrow_;
  // What the converter writes for a character it has no bytes of its own for.
  std::vector<uint16_t> equivalents_;
  // Normalization form C over the characters of kept_: all but those the code page holds
  // that composition would change.
  USet* kept_ = nullptr;
  UNormalizer2* composer_ = nullptr;

  friend const uint16_t* equivalents936();
  friend const UNormalizer2* composer936();
};

const uint16_t* equivalents936() { return Gbk936Writing::get().equivalents_.data(); }
const UNormalizer2* composer936() { return Gbk936Writing::get().composer_; }

bool decode(int cp, std::string_view in, std::u16string& out) {
  out.clear();
  if ((cp == CP_ACP || cp == CP_GBK) && Gbk936Reading::get().decode(in, out)) return true;
  out.clear();
  if (cp == CP_UTF8) {
    out = fromUtf8(in);
    return true;
  }
  if (cp == CP_UTF16LE) {
    out.resize(in.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = char16_t(uint8_t(in[2 * i]) | (uint8_t(in[2 * i + 1]) << 8));
    if (in.size() % 2) out.push_back(u'\uFFFD');
    return true;
  }
  UConverter* c = converter(cp);
  if (!c) return false;
  if (in.empty()) return true;
  ucnv_resetToUnicode(c);
  out.resize(in.size() * 2 + 2);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), in.data(), int32_t(in.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(size_t(n) + 1);
    err = U_ZERO_ERROR;
    ucnv_resetToUnicode(c);
    n = ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), in.data(), int32_t(in.size()), &err);
  }
  if (U_FAILURE(err)) return false;
  out.resize(size_t(n));
  return true;
}

// `text` composed (normalization form C, but for what code page 936 holds itself) into
// `room` when ICU's quick check finds a part of it that is not; false, with `room`
// untouched, when it is composed already.
bool composeInto(std::u16string_view text, std::u16string& room) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfc = composer936();
  if (!nfc) return false;
  const auto* u = reinterpret_cast<const UChar*>(text.data());
  const int32_t yes = unorm2_spanQuickCheckYes(nfc, u, int32_t(text.size()), &err);
  if (U_FAILURE(err) || size_t(yes) == text.size()) return false;
  // The composed part is kept as it is, and the rest composed onto it.
  std::u16string out(text.substr(0, size_t(yes)));
  for (size_t capacity = text.size() * 3 + 16;;) {
    out.resize(capacity);
    err = U_ZERO_ERROR;
    int32_t n = unorm2_normalizeSecondAndAppend(nfc, reinterpret_cast<UChar*>(out.data()), yes, int32_t(capacity),
                                                u + yes, int32_t(text.size()) - yes, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      capacity = size_t(n) + 1;
      continue;
    }
    if (U_FAILURE(err)) return false;
    out.resize(size_t(n));
    break;
  }
  room = std::move(out);
  return true;
}

bool encode(int cp, std::u16string_view in, std::string& out, size_t* replaced = nullptr) {
  out.clear();
  if (replaced) *replaced = 0;
  const bool gbk = cp == CP_ACP || cp == CP_GBK;
  if (gbk && Gbk936Writing::get().encode(in, out)) return true;
  out.clear();
  if (cp == CP_UTF8) {
    // As Windows writes it: a lone surrogate becomes U+FFFD.
    out.resize(in.size() * 3);
    out.resize(size_t(utf8Into(in, out.data(), true) - out.data()));
    return true;
  }
  if (cp == CP_UTF16LE) {
    out.resize(in.size() * 2);
    for (size_t i = 0; i < in.size(); ++i) {
      out[2 * i] = char(in[i] & 0xFF);
      out[2 * i + 1] = char(in[i] >> 8);
    }
    return true;
  }
  UConverter* c = converter(cp);
  if (!c) return false;
  if (in.empty()) return true;
  // Code page 936 holds many a letter that comes decomposed (a base and its marks) in one
  // character, and the compatibility ideographs in the form of their unified ones.
  std::u16string composed;
  if (gbk && composeInto(in, composed)) in = composed;
  tlReplaced = 0;
  ucnv_resetFromUnicode(c);
  out.resize(in.size() * 4 + 4);
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(in.data()), int32_t(in.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(size_t(n) + 1);
    err = U_ZERO_ERROR;
    tlReplaced = 0;
    ucnv_resetFromUnicode(c);
    n = ucnv_fromUChars(c, out.data(), int32_t(out.size()), reinterpret_cast<const UChar*>(in.data()), int32_t(in.size()), &err);
  }
  if (U_FAILURE(err)) return false;
  out.resize(size_t(n));
  if (replaced) *replaced = tlReplaced;
  return true;
}

}  // namespace

char* narrowByTable(int cp, std::u16string_view text, char* out) {
  if (cp == CP_UTF8) return utf8Into(text, out, true);
  return cp == CP_ACP || cp == CP_GBK ? Gbk936Writing::get().encodeInto(text, out) : nullptr;
}

bool isKnownCodePage(int cp) { return cp == CP_UTF8 || cp == CP_UTF16LE || converter(cp) != nullptr; }

int MultiByteToWideChar(int cp, const char* src, int srcLen, char16_t* dst, int dstSize) {
  if (!src || dstSize < 0 || srcLen < -1) return 0;
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : size_t(srcLen);
  if (cp == CP_UTF16LE && srcLen == -1) {
    // A NUL-terminated UTF-16LE text ends at its first 0x0000 unit.
    size_t k = 0;
    while (src[2 * k] || src[2 * k + 1]) ++k;
    n = 2 * (k + 1);
  }
  std::u16string out;
  if (!decode(cp, std::string_view(src, n), out)) return 0;
  if (dstSize == 0) return int(out.size());
  if (!dst || out.size() > size_t(dstSize)) return 0;
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return int(out.size());
}

int WideCharToMultiByte(int cp, const char16_t* src, int srcLen, char* dst, int dstSize) {
  if (!src || dstSize < 0 || srcLen < -1) return 0;
  size_t n = srcLen == -1 ? length(src) + 1 : size_t(srcLen);
  std::string out;
  if (!encode(cp, std::u16string_view(src, n), out)) return 0;
  if (dstSize == 0) return int(out.size());
  if (!dst || out.size() > size_t(dstSize)) return 0;
  std::memcpy(dst, out.data(), out.size());
  return int(out.size());
}

std::u16string toWide(int cp, std::string_view bytes) {
  std::u16string out;
  decode(cp, bytes, out);
  return out;
}

void toWideInto(int cp, std::string_view bytes, std::u16string& out) { decode(cp, bytes, out); }

std::string toNarrow(int cp, std::u16string_view text) {
  std::string out;
  encode(cp, text, out);
  return out;
}

std::string toNarrow(int cp, std::u16string_view text, size_t& replaced) {
  std::string out;
  if (!encode(cp, text, out, &replaced)) replaced = 0;
  return out;
}

std::u16string_view composed(std::u16string_view text, std::u16string& room) {
  return composeInto(text, room) ? std::u16string_view(room) : text;
}

bool keepsComposed(char16_t c) { return Gbk936Writing::get().keepsComposed(c); }

}  // namespace platform
