/*
 * Turns the rows of a mailing list into mail pieces: address lines to print, routing digits and a
 * tracking code. find_columns runs first, on the header, and records where each known column
 * stands; make_piece then uses those positions on each record. Both return an empty string on
 * success and otherwise a message about the first problem found. make_piece changes its output
 * only once every check has passed.
 */
#include "mailing/address.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "mailing/text.h"
#include "pcl/printable.h"

namespace mailing {
namespace {

// A column and the names it goes by, the first the one messages use.
struct ColumnName {
  int Columns::*field;
  // Earlier names win over later ones, wherever they stand in the header.
  std::vector<std::string_view> names;
  // Concerns the header only; make_piece decides for itself which values may be empty.
  bool required;
};

// The order decides which missing column is reported: a header without name and city is refused
// for name.
const ColumnName COLUMN_NAMES[] = {
    {&Columns::name, {"name"}, true},
    {&Columns::company, {"company"}, false},
    {&Columns::address1, {"address1", "address", "street"}, true},
    {&Columns::address2, {"address2"}, false},
    {&Columns::city, {"city"}, true},
    {&Columns::state, {"state"}, true},
    {&Columns::zip, {"zip"}, true},
    {&Columns::zip4, {"zip4", "plus4"}, false},
    {&Columns::delivery_point, {"delivery_point", "dpbc"}, false},
    {&Columns::tracking, {"tracking"}, false},
};

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char first.
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// True for empty text, so callers have to test for emptiness or length themselves.
bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A field's value as a message shows it: its start, with control bytes
// escaped, so that a message stays one line whatever the list holds.
std::string shown(std::string_view value) {
  // Counts bytes before escaping, so the shown text can be longer than this.
  const size_t MOST = 24;
  if (value.size() <= MOST) return pcl::printable(value);
  return pcl::printable(value.substr(0, MOST)) + "...";
}

std::string digits_hint(std::string_view what, std::string_view value) {
  return std::string(what) + " " + shown(value) + " has " +
         std::to_string(value.size()) +
         (value.size() == 1 ? " digit" : " digits") +
         ": a spreadsheet may have dropped a leading zero";
}

// Reads the ZIP, with the ZIP+4 after a hyphen or without one, into `zip5`
// and `zip4`.
std::string read_zip(std::string_view value, std::string* zip5,
                     std::string* zip4) {
  std::string digits(value);
  size_t hyphen = value.find('-');
  if (hyphen != std::string_view::npos) {
    // Exactly four characters must follow the first hyphen: 02134-1234 becomes 021341234, while
    // 02134- is cleared and refused below. A second hyphen stays in and fails the digit test.
    if (value.size() - hyphen - 1 != 4)
      digits.clear();
    else
      digits.erase(hyphen, 1);
  }
  if (digits.empty() || !all_digits(digits))
    return "zip " + shown(value) + " is not a ZIP";
  // One digit short of 5 or 9 suggests a lost zero, as when 02134 arrives as 2134. This has to
  // come before the general length check, which would hide the hint.
  if (digits.size() == 4 || digits.size() == 8)
    return digits_hint("zip", value);
  if (digits.size() != 5 && digits.size() != 9)
    return "zip " + shown(value) + " is not 5 or 9 digits";
  *zip5 = digits.substr(0, 5);
  *zip4 = digits.substr(5);
  // For a five-digit ZIP, substr(5) starts right at the end and leaves zip4 empty.
  return "";
}

}  // namespace

std::string find_columns(const std::vector<std::string>& header,
                         Columns* columns) {
  *columns = Columns();
  // Kept in header order, so an index here is also the index of the field in a record. Unknown
  // columns are ignored, and of two equal names the first counts.
  std::vector<std::string> names;
  for (const std::string& field : header) names.push_back(lower(trim(field)));
  for (const ColumnName& column : COLUMN_NAMES) {
    for (std::string_view alias : column.names) {
      auto found = std::find(names.begin(), names.end(), alias);
      if (found != names.end()) {
        columns->*column.field = static_cast<int>(found - names.begin());
        break;
      }
    }
    // Relies on Columns() starting its fields below zero, which marks a column as not found.
    if (column.required && columns->*column.field < 0) {
      std::string text = "the header has no column named ";
      for (size_t i = 0; i < column.names.size(); ++i) {
        // Three names read as "address1, address or street".
        if (i > 0) text += i + 1 < column.names.size() ? ", " : " or ";
        text += column.names[i];
      }
      return text;
    }
  }
  return "";
}

std::string make_piece(const Columns& columns,
                       const std::vector<std::string>& fields, bool upper,
                       MailPiece* piece) {
  // A column the header lacks and a record too short to reach it both give an empty value, just
  // like a blank cell.
  auto field = [&](int index) -> std::string_view {
    return index >= 0 && static_cast<size_t>(index) < fields.size()
               ? trim(fields[static_cast<size_t>(index)])
               : "";
  };
  // Each printed field in Latin 1, in capitals when asked.
  std::string why;
  // Called for all six fields before why is tested; only the first problem is kept, so the order
  // of the calls below decides which one is reported.
  auto text = [&](const char* name, int index, bool required) {
    std::string latin1;
    std::string problem = to_latin1(field(index), &latin1);
    if (problem.empty() && upper) latin1 = mail_capitals(latin1);
    // Trimmed again after conversion, so that a value left blank by it counts as empty.
    latin1 = std::string(trim(latin1));
    if (problem.empty() && required && latin1.empty()) problem = "is empty";
    if (why.empty() && !problem.empty())
      why = std::string(name) + " " + problem;
    return latin1;
  };
  std::string name = text("name", columns.name, true);
  std::string company = text("company", columns.company, false);
  std::string address2 = text("address2", columns.address2, false);
  std::string address1 = text("address1", columns.address1, true);
  std::string city = text("city", columns.city, true);
  std::string state = text("state", columns.state, true);
  if (!why.empty()) return why;

  std::string zip5, zip4;
  if (field(columns.zip).empty()) return "zip is empty";
  if (std::string problem = read_zip(field(columns.zip), &zip5, &zip4);
      !problem.empty())
    return problem;
  std::string_view plus4 = field(columns.zip4);
  if (!plus4.empty()) {
    if (plus4.size() == 3 && all_digits(plus4))
      return digits_hint("zip4", plus4);
    if (plus4.size() != 4 || !all_digits(plus4))
      return "zip4 " + shown(plus4) + " is not 4 digits";
    // The ZIP+4 may be given twice if both agree: 02134-1234 with zip4 1234 passes, with 5678 it
    // does not.
    if (!zip4.empty() && zip4 != plus4)
      return "zip " + shown(field(columns.zip)) + " and zip4 " + shown(plus4) +
             " disagree";
    zip4 = plus4;
  }
  std::string_view point = field(columns.delivery_point);
  if (!point.empty()) {
    if (point.size() == 1 && all_digits(point))
      return digits_hint("delivery point", point);
    if (point.size() != 2 || !all_digits(point))
      return "delivery point " + shown(point) + " is not 2 digits";
    // The two digits only mean something after the ZIP+4 they come with.
    if (zip4.empty())
      return "delivery point " + shown(point) + " without a ZIP+4";
  }

  // Nothing returns early from here on, so a refused record leaves the piece untouched. Clearing
  // keeps lines of an earlier record out of a reused piece.
  piece->lines.clear();
  piece->lines.push_back(name);
  if (!company.empty()) piece->lines.push_back(company);
  // The second address line is printed above the first one.
  if (!address2.empty()) piece->lines.push_back(address2);
  piece->lines.push_back(address1);
  piece->lines.push_back(city + " " + state + " " + zip5 +
                         (zip4.empty() ? "" : "-" + zip4));
  // The checks above leave 5, 9 or 11 digits, the nonempty lengths check_imb accepts: 02134, 1234
  // and 01 give 02134123401.
  piece->routing = zip5 + zip4 + std::string(point);
  // Trimmed but not checked here; without a tracking column it is empty.
  piece->tracking = std::string(field(columns.tracking));
  return "";
}

}  // namespace mailing
