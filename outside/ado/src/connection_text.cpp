/*
 * Turns an OLE DB connection text into its SQL Server fields, then builds the ODBC text that opens
 * the same database. odbcConnectionText looks the data source up in ado.ini. If it finds a pattern
 * there it expands it, otherwise it builds the FreeTDS text. Both paths take the host and port
 * from hostAndPort and write each value through odbcValue.
 */
#include "connection_text.h"

#include <platform/profile.h>
#include <platform/text.h>

namespace ado {
namespace {

using platform::u16;
using platform::u16v;

// Only spaces and tabs count as blanks; an all-blank view gives an empty one.
u16v trim(u16v s) {
  size_t b = s.find_first_not_of(u" \t");
  if (b == u16v::npos) return {};
  size_t e = s.find_last_not_of(u" \t");
  return s.substr(b, e - b + 1);
}

// "host,port", "host\instance", "(local)": the host and the port (empty: the driver's own).
std::pair<u16, u16> hostAndPort(u16v dataSource) {
  // Without a comma the whole data source is the host, untrimmed, and the port stays empty.
  u16v host = dataSource, port;
  if (size_t comma = dataSource.find(u','); comma != u16v::npos) {
    host = trim(dataSource.substr(0, comma));
    port = trim(dataSource.substr(comma + 1));
  }
  // Example: "(local)\SQLEXPRESS" matches the "(local)" prefix, in any case, followed by a
  // backslash, and becomes "localhost\SQLEXPRESS"; "(local)x" does not match.
  u16 h(host);
  // "(local)\SQLEXPRESS" names an instance of the local server.
  for (u16v local : {u16v(u"(local)"), u16v(u".")})
    if (platform::equalsNoCase(u16v(h).substr(0, local.size()), local) &&
        (h.size() == local.size() || h[local.size()] == u'\\'))
      h = u"localhost" + h.substr(local.size());
  if (h.empty()) h = u"localhost";
  // A named instance without a port is found through the server's browser service.
  if (port.empty() && h.find(u'\\') == u16::npos) port = u"1433";
  return {h, u16(port)};
}

}  // namespace

std::optional<OleDbConnection> parseOleDbText(std::u16string_view text) {
  OleDbConnection c;
  size_t i = 0;
  // Each pass reads one key=value pair and leaves `i` just past its ';'. A key given twice keeps
  // its last value.
  while (i < text.size()) {
    size_t eq = text.find(u'=', i);
    if (eq == u16v::npos) {
      // Text without an '=' is allowed only if it is blank or a lone ';'. So
      // "Provider=SQLOLEDB;junk" gives null.
      if (!trim(text.substr(i)).empty() && trim(text.substr(i)) != u";") return std::nullopt;
      break;
    }
    u16v key = trim(text.substr(i, eq - i));
    size_t v = eq + 1;
    while (v < text.size() && (text[v] == u' ' || text[v] == u'\t')) ++v;
    u16 value;
    if (v < text.size() && (text[v] == u'"' || text[v] == u'\'')) {
      // Inside its quotes a value writes its own quote of that kind twice.
      char16_t q = text[v];
      size_t close = v + 1;
      for (;;) {
        // Example: in 'it''s', "it" is taken, the doubled quote adds one "'", the search goes on
        // from "s'", and the value comes to "it's".
        size_t at = text.find(q, close);
        // An unclosed quote gives null. So does "\"open\"\"", whose last quote is taken as a
        // doubled one.
        if (at == u16v::npos) return std::nullopt;
        value += text.substr(close, at - close);
        if (at + 1 < text.size() && text[at + 1] == q) {
          value.push_back(q);
          close = at + 2;
          continue;
        }
        close = at;
        break;
      }
      // After the closing quote, only blanks may come before the next ';'.
      i = text.find(u';', close + 1);
      if (!trim(text.substr(close + 1, i == u16v::npos ? u16v::npos : i - close - 1)).empty()) return std::nullopt;
    } else {
      i = text.find(u';', v);
      value = u16(trim(text.substr(v, i == u16v::npos ? u16v::npos : i - v)));
    }
    i = i == u16v::npos ? text.size() : i + 1;
    // An empty key, as in "=x", makes the whole text malformed.
    if (key.empty()) return std::nullopt;
    if (platform::equalsNoCase(key, u"Provider")) c.provider = value;
    else if (platform::equalsNoCase(key, u"User ID") || platform::equalsNoCase(key, u"UID")) c.userId = value;
    else if (platform::equalsNoCase(key, u"Password") || platform::equalsNoCase(key, u"PWD")) c.password = value;
    else if (platform::equalsNoCase(key, u"Initial Catalog") || platform::equalsNoCase(key, u"Database")) c.catalog = value;
    else if (platform::equalsNoCase(key, u"Data Source") || platform::equalsNoCase(key, u"Server")) c.dataSource = value;
    // Persist Security Info and the other keys change nothing here.
  }
  return c;
}

bool isSqlServerProvider(std::u16string_view provider) {
  return platform::equalsNoCase(provider, u"SQLOLEDB") || platform::equalsNoCase(provider, u"SQLOLEDB.1");
}

std::u16string odbcValue(std::u16string_view value) {
  // Example: "p;w}" holds ';', so it becomes "{p;w}}}". A value with leading or trailing blanks is
  // also braced so that they survive.
  bool plain = value.find_first_of(u";{}=") == u16v::npos && trim(value).size() == value.size();
  if (plain) return u16(value);
  u16 out = u"{";
  for (char16_t ch : value) {
    out.push_back(ch);
    if (ch == u'}') out.push_back(u'}');
  }
  out.push_back(u'}');
  return out;
}

std::u16string expandOdbcPattern(std::u16string_view pattern, const OleDbConnection& c) {
  auto [host, port] = hostAndPort(c.dataSource);
  const std::pair<u16v, u16v> fields[] = {
      {u"%SERVER%", c.dataSource}, {u"%HOST%", host}, {u"%PORT%", port},
      {u"%DATABASE%", c.catalog}, {u"%UID%", c.userId}, {u"%PWD%", c.password},
  };
  u16 out;
  size_t i = 0;
  while (i < pattern.size()) {
    bool replaced = false;
    // Names are tried only at a '%'. An unknown one such as "%UNKNOWN%" is copied one character at
    // a time.
    if (pattern[i] == u'%') {
      for (const auto& [name, value] : fields)
        if (pattern.substr(i, name.size()) == name) {
          out += odbcValue(value);
          i += name.size();
          replaced = true;
          break;
        }
    }
    if (!replaced) out.push_back(pattern[i++]);
  }
  return out;
}

std::u16string freeTdsConnectionText(const OleDbConnection& c) {
  auto [host, port] = hostAndPort(c.dataSource);
  // The port is left out only when hostAndPort gives none, which happens for a named instance
  // without a port.
  u16 out = u"Driver=FreeTDS;Server=" + odbcValue(host) + u";";
  if (!port.empty()) out += u"Port=" + odbcValue(port) + u";";
  return out + u"Database=" + odbcValue(c.catalog) + u";UID=" + odbcValue(c.userId) + u";PWD=" +
         odbcValue(c.password) + u";ClientCharset=UTF-8;";
}

std::u16string odbcConnectionText(const OleDbConnection& c) {
  // Read whole: a connection text cut at 255 characters would open something else.
  u16 pattern;
  // The profile is read only for a non-empty data source. Any empty result falls back to the
  // FreeTDS text.
  if (!c.dataSource.empty()) pattern = platform::profileString(u"ado.ini", u"Data Sources", c.dataSource, u"", 32767);
  return pattern.empty() ? freeTdsConnectionText(c) : expandOdbcPattern(pattern, c);
}

}  // namespace ado
