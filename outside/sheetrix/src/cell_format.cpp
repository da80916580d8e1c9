// Dates and times as cells show them, and character runs back to their characters.
#include "cell_format.h"

#include "workbook.h"

#include <cmath>
#include <cstdio>

namespace sheetrix {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only `s` is lowered, so `prefix` must already be lowercase ASCII; then "General", "GENERAL" and
// "general" all match "general".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back
// (H. Hinnant's algorithms).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, so doy counts from March 1 and the
  // leap day falls last. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468;
}

// The inverse of daysFromCivil, on the same March-based year; the era is floored for negative z,
// so doe stays within 0..146096.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = (long long)yoe + era * 400 + (m <= 2);
}

std::string dateText(long long y, unsigned m, unsigned d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", y, m, d);
  return buf;
}

std::string timeText(long long h, long long m, long long s) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
  return buf;
}

// Reads `count` decimal digits at `at`; false when they are not there.
bool digits(std::string_view s, size_t& at, size_t count, unsigned& value) {
  // On failure `at` stays where it was, though `value` may hold part of a number, so a caller can
  // try another shape from the same place.
  if (at + count > s.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = s[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view s, size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a run "_xHHHH_" at `at`; -1 when there is none.
int runAt(std::string_view s, size_t at) {
  // Only a lowercase x is taken, while the hex digits may be either case; a run is exactly seven
  // characters, so "_x41_" stays as it is.
  if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return -1;
  int value = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int h = hexValue(s[i]);
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  return value;
}

}  // namespace

// The first section is a date form when it names a year or a day, or names a month with no time
// token. "yyyy-mm-dd" gives a date. In "h:mm" the m sits beside an h, so the form is time only.
// "mmm" alone gives a date, and "0.00" gives neither.
DateForm dateFormOfCode(std::string_view code) {
  if (startsWithNoCase(code, "general")) return {};
  bool dateToken = false, timeToken = false, month = false, elapsed = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == ';') break;  // the first section: the one positive numbers show in
    // Quoted text is skipped whole, so letters inside quotes are no tokens; an unclosed quote ends
    // the scan.
    if (c == '"') {
      size_t end = code.find('"', i + 1);
      i = end == std::string_view::npos ? code.size() : end;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {
      ++i;  // a literal character, a blank as wide as one, a fill character
      continue;
    }
    // A bracket group counts only when all its characters are the same h, m or s in either case.
    // So [hh] and [MM] mark elapsed time, while [Red] is passed over. An unclosed bracket ends the
    // scan.
    if (c == '[') {
      size_t end = code.find(']', i + 1);
      if (end == std::string_view::npos) break;
      std::string_view inner = code.substr(i + 1, end - i - 1);
      // [h], [mm], [ss]: elapsed time; anything else (a colour, a condition, a locale) no token.
      bool same = !inner.empty();
      for (char x : inner) same = same && lower(x) == lower(inner[0]);
      char first = inner.empty() ? 0 : lower(inner[0]);
      if (same && (first == 'h' || first == 'm' || first == 's')) timeToken = elapsed = true;
      i = end;
      continue;
    }
    switch (lower(c)) {
      case 'y':
      case 'd':
        dateToken = true;
        break;
      case 'h':
      case 's':
        timeToken = true;
        break;
      case 'm':
        month = true;
        break;
      case 'a':
        // "am/pm" or "a/p" marks a time and is jumped over, so its m is not read as a month. The
        // jump plus the loop's own step covers five or three characters. Any other a is ignored.
        if (startsWithNoCase(code.substr(i), "am/pm") || startsWithNoCase(code.substr(i), "a/p")) {
          timeToken = true;
          i += lower(code[i + 1]) == 'm' ? 4 : 2;
        }
        break;
      default:
        break;
    }
  }
  DateForm form;
  // A month decides for a date only when no h, s, am/pm or elapsed bracket appears anywhere in the
  // section, since m beside them means minutes.
  form.date = dateToken || (month && !timeToken);
  form.time = timeToken;
  form.elapsed = elapsed;
  return form;
}

DateForm dateFormOfBuiltin(int id) {
  switch (id) {
    case 14: case 15: case 16: case 17:                      // m/d/yy, d-mmm-yy, d-mmm, mmm-yy
    case 27: case 28: case 29: case 30: case 31: case 36:    // yyyy"年"m"月" ... m-d-yy
    case 50: case 51: case 52: case 53: case 54: case 57: case 58:
      return {true, false, false};
    case 18: case 19: case 20: case 21:                      // h:mm AM/PM ... h:mm:ss
    case 32: case 33: case 34: case 35: case 55: case 56:    // h"时"mm"分" ...
    case 45: case 47:                                        // mm:ss, mmss.0
      return {false, true, false};
    case 46:                                                 // [h]:mm:ss
      return {false, true, true};
    case 22:                                                 // m/d/yy h:mm
      return {true, true, false};
    default:
      return {};
  }
}

std::string serialDateText(double serial, bool date1904, DateForm form) {
  if (!std::isfinite(serial) || serial < 0 || serial > 3e6) return {};
  long long day = (long long)std::floor(serial);
  // Rounding to whole seconds can reach a full day: 0.9999999 gives 86400 seconds, which carries
  // into the next day at 00:00:00.
  long long seconds = std::llround((serial - double(day)) * 86400.0);
  if (seconds >= 86400) {
    ++day;
    seconds -= 86400;
  }
  std::string text;
  if (form.date) {
    long long y = 0;
    unsigned m = 0, d = 0;
    if (date1904) {
      civilFromDays(daysFromCivil(1904, 1, 1) + day, y, m, d);
    } else if (day == 0) {
      y = 1900, m = 1, d = 0;  // the day before the first, as spreadsheets show it
    } else if (day < 60) {
      civilFromDays(daysFromCivil(1900, 1, 1) + day - 1, y, m, d);
    } else if (day == 60) {
      y = 1900, m = 2, d = 29;  // the leap day 1900 never had, which the 1900 system counts
    } else {
      civilFromDays(daysFromCivil(1899, 12, 30) + day, y, m, d);
    }
    if (y > 9999) return {};
    text = dateText(y, m, d);
  }
  if (form.time) {
    // Under [h] with no date part, whole days become hours: serial 1.5 under [h]:mm:ss shows
    // 36:00:00. When a date is shown, the hours stay within 0 to 23.
    long long hours = seconds / 3600 + (form.elapsed && !form.date ? day * 24 : 0);
    if (!text.empty()) text += ' ';
    text += timeText(hours, seconds / 60 % 60, seconds % 60);
  }
  return text;
}

// Date text is returned, with isNumber false, only when the form has a date or a time and
// serialDateText accepts the serial; otherwise the number's own text is returned with isNumber
// true.
std::string shownNumber(double value, DateForm form, bool date1904, bool& isNumber) {
  if (form.any()) {
    std::string text = serialDateText(value, date1904, form);
    isNumber = text.empty();
    if (!text.empty()) return text;
  }
  isNumber = true;
  return numberText(value);
}

std::string isoDateText(std::string_view iso, DateForm form) {
  size_t at = 0;
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  bool hasDate = false, hasTime = false;
  // A leading four-digit year commits the text to a full YYYY-MM-DD. For a bare time such as
  // "08:30" the digits fail at the colon, and `at` stays 0 for the time branch.
  if (digits(iso, at, 4, y)) {
    if (!expect(iso, at, '-') || !digits(iso, at, 2, mo) || !expect(iso, at, '-') || !digits(iso, at, 2, d))
      return {};
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return {};
    hasDate = true;
  }
  if (at < iso.size() && (iso[at] == 'T' || (!hasDate && iso[at] >= '0' && iso[at] <= '9'))) {
    if (iso[at] == 'T') ++at;
    if (!digits(iso, at, 2, h) || !expect(iso, at, ':') || !digits(iso, at, 2, mi)) return {};
    if (expect(iso, at, ':') && !digits(iso, at, 2, s)) return {};
    if (h > 23 || mi > 59 || s > 59) return {};
    // Fractions of a second and a time zone are not shown.
    while (at < iso.size() && (iso[at] == '.' || (iso[at] >= '0' && iso[at] <= '9'))) ++at;
    if (at < iso.size() && (iso[at] == 'Z' || iso[at] == '+' || iso[at] == '-')) at = iso.size();
    hasTime = true;
  }
  if (at != iso.size() || (!hasDate && !hasTime)) return {};
  // With no date form, both parts show, but the time only when it is not midnight. A form the
  // value cannot fill falls back to the part the value has: "2024-01-05" under "h:mm" shows the
  // date. "2024-01-05T00:00:00" with no form gives "2024-01-05".
  bool showDate = hasDate && (form.date || !form.any());
  bool showTime = hasTime && (form.time || (!form.any() && (h || mi || s)));
  if (!showDate && !showTime) {
    showDate = hasDate;
    showTime = !hasDate;
  }
  std::string text = showDate ? dateText(y, mo, d) : std::string();
  if (showTime) {
    if (!text.empty()) text += ' ';
    text += timeText(h, mi, s);
  }
  return text;
}

std::string decodeCharacterRuns(std::string_view text) {
  // Text with no "_x" anywhere is copied back without the decoding loop.
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int unit = runAt(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    char32_t c = char32_t(unit);
    // A high surrogate joins a following low one: "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600, which is four UTF-8 bytes. A high surrogate without one becomes U+FFFD, and
    // only its own seven characters are used. A lone low surrogate also becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = runAt(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
        i += 7;
      } else {
        c = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace sheetrix
