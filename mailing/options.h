// The command line of mailing: what each option asks for, checked against
// the others before anything is read or printed.
#ifndef MAILING_OPTIONS_H_
#define MAILING_OPTIONS_H_

#include <climits>
#include <string>

#include "mailing/sheet.h"
#include "mailing/stock.h"

namespace mailing {

struct Options {
  // The mailing list; null for standard input.
  const char* input = nullptr;
  PageSetup page;
  bool barcode = true;
  // The parts of the tracking codes that runs make; mailer_id is empty
  // when the list brings its own.
  std::string barcode_id = "00";
  std::string service_type;
  std::string mailer_id;
  const char* serial_file = nullptr;
  // The serial that a new serial file starts at; negative for none.
  long long first_serial = -1;
  // The label, from 1, of the first sheet that the first record takes.
  int start = 1;
  // The lines on which the records that print start.
  long from = 1;
  long to = LONG_MAX;
  bool upper = false;
  bool check = false;
  bool list_stocks = false;
  const char* return_address = nullptr;
  // What to answer instead of running: --help or --version.
  bool help = false;
  bool version = false;
};

// Reads the command line into `options`. Returns "", or what is wrong with
// it, as "--start 11: avery-5163 has 10 labels a sheet".
std::string parse_options(int argc, char** argv, Options* options);

// The digits of a serial with `mailer_id`: 9 with a 6-digit mailer ID, 6
// with a 9-digit one.
int serial_digits(const std::string& mailer_id);

// The first serial past the last one that `mailer_id` allows: 10 to the
// power of serial_digits.
long long serial_limit(const std::string& mailer_id);

// The tracking code of serial `serial`.
std::string tracking_code(const Options& options, long long serial);

}  // namespace mailing

#endif  // MAILING_OPTIONS_H_
