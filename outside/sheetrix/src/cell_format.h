// How a workbook cell shows its value: dates and times that the file keeps as serial numbers
// (or as ISO 8601 text) under a date format, and the "_xHHHH_" runs that stand for characters
// XML cannot carry.
#pragma once

#include <string>
#include <string_view>

namespace sheetrix {

/// What a number format makes of a number: a date, a time of day, both, or (neither) a number.
struct DateForm {
  bool date = false;
  bool time = false;
  bool elapsed = false;  // [h]: hours counted past a day
  bool any() const { return date || time; }
};

/// \brief The form of a format code ("yyyy-mm-dd", "h:mm", "0.00"); the first section decides.
DateForm dateFormOfCode(std::string_view code);
/// \brief The form of a built-in number format by its id (a workbook names these without a
/// code; the Chinese ones among them as a Chinese spreadsheet program writes them).
DateForm dateFormOfBuiltin(int id);

/// \brief A serial date (days since the workbook's epoch, the fraction the time of day) as
/// the cell shows it: "YYYY-MM-DD", "HH:MM:SS" or both; empty when the value is no date
/// the cell can show (negative, past the year 9999).
std::string serialDateText(double serial, bool date1904, DateForm form);
/// \brief A number as a cell under a format of `form` shows it: a date or time text, or the
/// number's own text (numberText), and then `isNumber` is set.
std::string shownNumber(double value, DateForm form, bool date1904, bool& isNumber);
/// \brief An ISO 8601 date cell ("2024-01-05", "2024-01-05T08:30:00Z") as the cell shows it
/// under `form` (date and time as the value holds them when `form` is no date form); empty
/// when the text is no such date.
std::string isoDateText(std::string_view iso, DateForm form);

/// \brief Text with its "_xHHHH_" runs taken back to the UTF-16 units they stand for, in
/// UTF-8 ("_x000D_" a carriage return, "_x005F_" the underscore itself).
std::string decodeCharacterRuns(std::string_view text);

}  // namespace sheetrix
