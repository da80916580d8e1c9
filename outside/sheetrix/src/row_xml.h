// A row as XML, the form in which ReadRow hands rows out and WriteRow takes them back.
//
//     <row><F200a>红楼梦</F200a><F701a/><F010a>9787020002207</F010a><D>A&amp;B</D></row>
//
// One element per column in column order: every column the scheme maps, named "F" and its
// field ("F200a", "F001"), empty when the row has nothing there; and every other column that
// holds text, named by its letters ("D", "AB"). Columns that are neither are left out, so a
// row costs what it holds however far right its cells stand.
#pragma once

#include "scheme.h"
#include "workbook.h"

#include <optional>
#include <string>

namespace sheetrix {

/// \brief The row as XML under `scheme`.
std::u16string rowXml(const Row& row, const Scheme& scheme);

/// \brief The cells of a row given as XML: each element's text goes to the column its name
/// names (letters, or the field of a column the scheme maps, its n-th element the n-th such
/// column), an element of any other name to the column after the one before it; nothing when
/// the text is no XML document. The row's index is left 0.
std::optional<Row> rowFromXml(std::u16string_view text, const Scheme& scheme);

}  // namespace sheetrix
