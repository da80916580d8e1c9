// An Office Open XML package (the zip file behind .xlsx): its parts, streamed through an XML
// parser one piece at a time so that a part costs what the reader keeps of it, and the
// relationships that name one part from another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct zip zip_t;

namespace sheetrix::opc {

/// The attributes of one element as the parser hands them over.
class Attributes {
 public:
  explicit Attributes(const char** list) : list_(list) {}
  /// \brief The value of the attribute `name` that has no namespace; empty when absent.
  std::string_view get(std::string_view name) const;
  /// \brief The value of the attribute `name` in any namespace but none (r:id and the like).
  std::string_view getQualified(std::string_view name) const;

 private:
  const char** list_;
};

/// What reads one XML part: told element by element, with each name split into its namespace
/// URI (empty for none) and its local name.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void startElement(std::string_view ns, std::string_view name, const Attributes& atts) = 0;
  virtual void endElement(std::string_view ns, std::string_view name) = 0;
  virtual void characters(std::string_view text) {}
};

/// One relationship of a part: its id, its type URI and the part it names.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // part name, without the leading "/"
};

/// \brief The last segment of a relationship type ("worksheet", "officeDocument"): the same
/// in transitional and strict packages.
std::string_view typeName(std::string_view type);

/// \brief The part that `target` names from the part `source` ("" for the package itself):
/// absolute ("/xl/worksheets/sheet1.xml") or relative to the source's folder, "." and ".."
/// resolved; the part name is given without its leading "/".
std::string resolveTarget(std::string_view source, std::string_view target);

class Package {
 public:
  Package() = default;
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  /// \brief False when the file is no zip archive or cannot be read.
  bool open(const std::string& path);
  /// \brief True when the package holds the part (names compare as the package's rules say,
  /// without regard to ASCII case).
  bool has(const std::string& part) const;
  /// \brief Streams a part through `handler`; false when the part is missing, cannot be
  /// unpacked whole, or is not well-formed XML (a document type declaration included: a
  /// package's parts have none).
  bool parse(const std::string& part, XmlHandler& handler) const;
  /// \brief The relationships of a part ("" for the package's own); an empty list when the
  /// part has none; false when its relationships part is damaged.
  bool relationships(const std::string& part, std::vector<Relationship>& out) const;

 private:
  /// The archive's entry for a part; -1 when there is none.
  long long locate(const std::string& part) const;

  zip_t* zip_ = nullptr;
};

}  // namespace sheetrix::opc
