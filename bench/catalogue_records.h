// The catalogue records the benchmarks read and store: ISO 2709 in GBK, as a Chinese library's
// files hold them.
#pragma once

#include <platform/codepage.h>

#include <cstdio>
#include <string>

namespace bench {

inline std::string digits(long v, int width) {
  char b[24];
  std::snprintf(b, sizeof b, "%0*ld", width, v);
  return b;
}

/// \brief The ISBN of record `n` (010 $a): its own for every n below a thousand million.
inline std::string isbnOf(int n) { return "978-7-" + digits(n, 9); }

/// \brief Catalogue record `n` of about 700 bytes in GBK with a correct directory.
inline std::string gbkRecord(int n) {
  const std::string id = digits(n, 9), isbn = isbnOf(n);
  const std::u16string fields[][2] = {
      {u"001", u"CAL" + std::u16string(id.begin(), id.end())},
      {u"005", u"20240115093000.0"},
      {u"010", u"  \x1F" u"a" + std::u16string(isbn.begin(), isbn.end()) + u"\x1F" u"dCNY35.00"},
      {u"100", u"  \x1F" u"a20240115d2023    em y0chiy50      ea"},
      {u"101", u"0 \x1F" u"achi"},
      {u"200", u"1 \x1F" u"a中国古代文学作品选读\x1F" u"Azhong guo gu dai wen xue zuo pin xuan du\x1F" u"f王力主编"},
      {u"210", u"  \x1F" u"a北京\x1F" u"c人民文学出版社\x1F" u"d2023"},
      {u"215", u"  \x1F" u"a356页\x1F" u"d24cm"},
      {u"330", u"  \x1F" u"a本书精选先秦至明清各代的优秀文学作品，每篇附有注释与简析，供大学中文系教学使用。"},
      {u"606", u"0 \x1F" u"a古典文学\x1F" u"y中国\x1F" u"j作品集"},
      {u"690", u"  \x1F" u"aI212.01\x1F" u"v5"},
      {u"701", u" 0\x1F" u"a王力\x1F" u"Awang li\x1F" u"4主编"},
      {u"801", u" 0\x1F" u"aCN\x1F" u"bNLC\x1F" u"c20240115"},
  };
  std::string directory, data;
  for (const auto& f : fields) {
    std::string d = platform::toNarrow(0, f[1]) + "\x1E";
    directory += std::string(f[0].begin(), f[0].end()) + digits(long(d.size()), 4) + digits(long(data.size()), 5);
    data += d;
  }
  directory += "\x1E";
  long base = 24 + long(directory.size());
  long total = base + long(data.size()) + 1;
  return digits(total, 5) + "nam0 22" + digits(base, 5) + "   450 " + directory + data + "\x1D";
}

}  // namespace bench
