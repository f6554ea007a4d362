// Turns a record of the mailing list into a mail piece: the lines of its
// address block in the order USPS reads them, in Latin 1, and the routing
// code of its barcode, with every field checked before any of it can reach
// the printer.
#ifndef MAILING_ADDRESS_H_
#define MAILING_ADDRESS_H_

#include <string>
#include <vector>

namespace mailing {

// Where each field is among the columns of the list, -1 where it has none.
struct Columns {
  int name = -1;
  int company = -1;
  int address1 = -1;
  int address2 = -1;
  int city = -1;
  int state = -1;
  int zip = -1;
  int zip4 = -1;
  int delivery_point = -1;
  int tracking = -1;
};

// Finds the columns in the header row `header` by name, in any case and
// without the spaces around them: address1 may also be named address or
// street, zip4 plus4 and delivery_point dpbc; the first column of a name
// counts, and columns of other names are ignored. Returns "", or which
// column is missing.
std::string find_columns(const std::vector<std::string>& header,
                         Columns* columns);

// A record ready to print.
struct MailPiece {
  // The address block, top to bottom, in Latin 1.
  std::vector<std::string> lines;
  // The ZIP, the ZIP+4 or the ZIP+4 and the delivery point, as digits.
  std::string routing;
  // The record's own tracking code, or "" when it has none.
  std::string tracking;
};

// Makes the mail piece of the record `fields`: the name, the company, the
// secondary address line, the delivery line and the last line, CITY STATE
// ZIP with the ZIP+4's hyphen, leaving out empty optional lines; in mail
// capitals when `upper`. Returns "", or why the record cannot be printed,
// e.g. "zip 1234 has 4 digits: a spreadsheet may have dropped a leading
// zero". The tracking code is taken as it stands; check_imb judges it.
std::string make_piece(const Columns& columns,
                       const std::vector<std::string>& fields, bool upper,
                       MailPiece* piece);

}  // namespace mailing

#endif  // MAILING_ADDRESS_H_
