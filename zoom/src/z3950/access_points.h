// The access-point map zoom.xml: `item` elements anywhere in the file, each naming an access
// point (`name`, `uni_name`, `comment`) and its Bib-1 use attribute (`value`).
#pragma once

#include <xml/dom.h>

#include <optional>
#include <string>
#include <string_view>

namespace z3950 {

class AccessPointMap {
 public:
  /// \brief Loads the map from `path` (a missing or malformed file gives an empty map).
  void load(const std::string& path);
  /// \brief Empties the map.
  void clear();
  bool empty() const;

  /// \brief The use attribute of the first item whose name, else uni_name, else comment
  /// equals `accessPoint` exactly; nothing when no item matches or it has no value.
  std::optional<std::u16string> useAttribute(std::u16string_view accessPoint) const;

 private:
  xml::Document doc_ = xml::Document::create();
};

/// \brief The prefix query of a search, in the bytes of the query's code page:
/// `@attr 1=<use> "<term>"`, or `"<term>"` without a use attribute. The term goes whole, its
/// bytes escaped as the prefix syntax reads them (quotedPqfTerm).
std::string buildPqf(const std::optional<std::string>& use, std::string_view term);

/// \brief `term` between double quotes, with a backslash before every byte that the prefix
/// syntax would read otherwise: a backslash (5C, also the second byte of many GBK characters)
/// and a double quote (22) would end or escape the term, and an "@" (40) at its start would
/// be read as an operator ("@7" as an attribute set).
std::string quotedPqfTerm(std::string_view term);

/// \brief A caller's prefix query narrowed to code page 936 keeps its own escapes: only a
/// backslash that is the second byte of a double-byte character gets one before it.
std::string escapeTrailBackslashes936(std::string_view pqf);

}  // namespace z3950
