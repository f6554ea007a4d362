/*
 * Turns the command line into an Options. A getopt_long loop checks each value by itself and
 * stores it; then check_together compares the options that depend on one another, which has to
 * wait because they may come in any order. Problems come back as a message string, with the empty
 * string for success, so nothing is printed or thrown here. The length of the mailer ID sets the
 * width of a serial, which the check on --first-serial and the building of tracking codes both go
 * by.
 */
#include "mailing/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "pcl/printable.h"

namespace mailing {
namespace {

// Starts at 256 to stay clear of the characters that getopt_long itself returns, such as ':' and
// '?'.
enum Option {
  STOCK = 256,
  LIST_STOCKS,
  BARCODE,
  MAILER_ID,
  SERVICE_TYPE,
  BARCODE_ID,
  SERIAL_FILE,
  FIRST_SERIAL,
  START,
  OFFSET,
  OUTLINES,
  RECORDS,
  UPPER,
  CHECK,
  FEED,
  RETURN_ADDRESS,
  HELP,
  VERSION,
};

// Keep the rows in the order of Option: parse_options finds an option's name at index c - STOCK.
const struct option LONG_OPTIONS[] = {
    {"stock", required_argument, nullptr, STOCK},
    {"list-stocks", no_argument, nullptr, LIST_STOCKS},
    {"barcode", required_argument, nullptr, BARCODE},
    {"mailer-id", required_argument, nullptr, MAILER_ID},
    {"service-type", required_argument, nullptr, SERVICE_TYPE},
    {"barcode-id", required_argument, nullptr, BARCODE_ID},
    {"serial-file", required_argument, nullptr, SERIAL_FILE},
    {"first-serial", required_argument, nullptr, FIRST_SERIAL},
    {"start", required_argument, nullptr, START},
    {"offset", required_argument, nullptr, OFFSET},
    {"outlines", no_argument, nullptr, OUTLINES},
    {"records", required_argument, nullptr, RECORDS},
    {"upper", no_argument, nullptr, UPPER},
    {"check", no_argument, nullptr, CHECK},
    {"feed", required_argument, nullptr, FEED},
    {"return-address", required_argument, nullptr, RETURN_ADDRESS},
    {"help", no_argument, nullptr, HELP},
    {"version", no_argument, nullptr, VERSION},
    {nullptr, 0, nullptr, 0},
};

// The farthest --offset shifts the page, in decipoints: an inch.
constexpr int MOST_OFFSET = 720;

// Refuses empty text, signs and spaces, which strtol would let through.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads `text` as a whole number from `low` to `high`.
bool read_number(std::string_view text, long low, long high, long* value) {
  // Twelve digits, leading zeros included, fit a 64-bit long, so strtol's result is used without a
  // look at errno.
  if (!all_digits(text) || text.size() > 12) return false;
  long n = std::strtol(std::string(text).c_str(), nullptr, 10);
  if (n < low || n > high) return false;
  *value = n;
  return true;
}

// Reads one distance of --offset, in inches unless a unit follows, into
// decipoints.
bool read_distance(std::string_view text, int* decipoints) {
  std::string number(text);
  double per_unit = 720;
  // The first matching suffix is cut off and sets the factor: "-1mm" becomes -1 * 720 / 25.4 =
  // -28.3, stored as -28, and "2pt" becomes 20.
  for (auto [unit, factor] : {std::pair<std::string_view, double>{"in", 720},
                              {"mm", 720 / 25.4},
                              {"pt", 10}}) {
    if (text.ends_with(unit)) {
      number = std::string(text.substr(0, text.size() - unit.size()));
      per_unit = factor;
      break;
    }
  }
  // Keeps out what strtod would also read: leading spaces, exponents, hexadecimal, "inf" and
  // "nan".
  if (number.empty() ||
      number.find_first_not_of("+-.0123456789") != std::string::npos)
    return false;
  char* end;
  // strtod sets errno on a range error but doesn't clear it on success.
  errno = 0;
  double value = std::strtod(number.c_str(), &end);
  // The test of `end` refuses characters in a wrong order, as in "1-2" or "1.2.3", and a lone sign
  // or point.
  if (errno != 0 || *end != '\0' || !std::isfinite(value)) return false;
  // Rounded before the limit is applied, so 1.0005 in, 720.36 decipoints, still passes as 720.
  double scaled = std::round(value * per_unit);
  if (std::fabs(scaled) > MOST_OFFSET) return false;
  *decipoints = static_cast<int>(scaled);
  return true;
}

std::string quoted(const char* text) {
  std::string out(1, '\'');
  out += pcl::printable(text);
  out += '\'';
  return out;
}

// Checks the options against each other once all are read.
std::string check_together(Options* o, bool feed_given) {
  // Needs a stock that was found; parse_options returns early when --stock names an unknown one.
  const Stock& stock = *o->page.stock;
  if (o->start > stock.labels())
    return "--start " + std::to_string(o->start) + ": " + stock.name + " has " +
           std::to_string(stock.labels()) +
           (stock.labels() == 1 ? " label" : " labels") + " a page";
  if (feed_given && o->page.manual_feed && !stock.envelope)
    return "--feed manual is for envelopes";
  if (o->return_address != nullptr && !stock.envelope)
    return "--return-address is for envelopes";
  // Any one of these asks for codes to be made. A first serial of 0 counts, since -1 stands for
  // none; barcode_id has a default and so tells nothing.
  bool makes = !o->mailer_id.empty() || !o->service_type.empty() ||
               o->serial_file != nullptr || o->first_serial >= 0;
  if (makes && !o->barcode)
    return "--barcode none makes no tracking codes; leave out --mailer-id, "
           "--service-type, --serial-file and --first-serial";
  if (makes && (o->mailer_id.empty() || o->service_type.empty() ||
                o->serial_file == nullptr))
    return "tracking codes are made of --mailer-id, --service-type and "
           "--serial-file together";
  // Bites only with a 9-digit mailer ID, whose limit is 1000000: the option's own range ends at
  // 999999999, below the limit of 1000000000 for the others. Without --first-serial the -1 passes,
  // even with an empty mailer ID.
  if (o->first_serial >= serial_limit(o->mailer_id))
    return "--first-serial " + std::to_string(o->first_serial) + ": a " +
           std::to_string(o->mailer_id.size()) +
           "-digit mailer ID takes serials of " +
           std::to_string(serial_digits(o->mailer_id)) + " digits";
  return "";
}

}  // namespace

int serial_digits(const std::string& mailer_id) {
  // Mailer ID and serial fill 15 digits together, 6 + 9 or 9 + 6. Any length but 9, an empty ID
  // included, gives 9.
  return mailer_id.size() == 9 ? 6 : 9;
}

long long serial_limit(const std::string& mailer_id) {
  long long limit = 1;
  for (int i = serial_digits(mailer_id); i > 0; --i) limit *= 10;
  return limit;
}

std::string tracking_code(const Options& options, long long serial) {
  std::string digits = std::to_string(serial);
  size_t width = static_cast<size_t>(serial_digits(options.mailer_id));
  // Pads with zeros: serial 42 after a 6-digit mailer ID becomes 000000042. A serial too long
  // isn't cut, so callers must stay below serial_limit to keep the code at 2 + 3 + 15 = 20 digits.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return options.barcode_id + options.service_type + options.mailer_id + digits;
}

std::string parse_options(int argc, char** argv, Options* o) {
  *o = Options();
  o->page.stock = find_stock("avery-5163");
  bool feed_given = false;
  // Stops getopt from writing its own messages to standard error.
  opterr = 0;
  // Zero starts getopt afresh, as a second reading of a command line needs.
  optind = 0;
  int c;
  // The ":" defines no short options and makes a missing value return ':' rather than '?'.
  while ((c = getopt_long(argc, argv, ":", LONG_OPTIONS, nullptr)) != -1) {
    // optarg is null for options without a value, and a string_view can't be made from null.
    std::string_view value = optarg != nullptr ? optarg : "";
    // Taken from the table, so an abbreviated option is reported by its full name. The range check
    // keeps ':' and '?' from indexing it.
    std::string name =
        c >= STOCK && c <= VERSION
            ? std::string("--") + LONG_OPTIONS[c - STOCK].name + " "
            : "";
    long n;
    switch (c) {
      case STOCK:
        o->page.stock = find_stock(value);
        if (o->page.stock == nullptr)
          return name + quoted(optarg) +
                 ": no such stock (mailing --list-stocks shows them)";
        break;
      case LIST_STOCKS:
        o->list_stocks = true;
        break;
      case BARCODE:
        if (value != "imb" && value != "none")
          return name + quoted(optarg) + ": imb or none";
        o->barcode = value == "imb";
        break;
      case MAILER_ID:
        // Length and first digit must agree: 912345 is refused, as is 123456789.
        if (!all_digits(value) || !((value.size() == 6 && value[0] != '9') ||
                                    (value.size() == 9 && value[0] == '9')))
          return name + quoted(optarg) +
                 ": 6 digits, the first 0-8, or 9 digits, the first 9";
        o->mailer_id = value;
        break;
      case SERVICE_TYPE:
        if (!all_digits(value) || value.size() != 3)
          return name + quoted(optarg) + ": 3 digits";
        o->service_type = value;
        break;
      case BARCODE_ID:
        if (!all_digits(value) || value.size() != 2 || value[1] > '4')
          return name + quoted(optarg) + ": 2 digits, the second 0-4";
        o->barcode_id = value;
        break;
      case SERIAL_FILE:
        if (value.empty()) return name + "'': the name of a file";
        // Points into argv, as return_address and input do, so argv must outlive the Options.
        o->serial_file = optarg;
        break;
      case FIRST_SERIAL:
        // The widest range for any mailer ID; check_together narrows it once the ID is known.
        if (!read_number(value, 0, 999999999, &n))
          return name + quoted(optarg) + ": a serial number, up to 9 digits";
        o->first_serial = n;
        break;
      case START:
        // Only a rough upper bound; check_together holds the number against the labels of the
        // stock.
        if (!read_number(value, 1, 1000, &n))
          return name + quoted(optarg) + ": a label number from 1";
        o->start = static_cast<int>(n);
        break;
      case OFFSET: {
        // Splits at the first comma; a second one ends up in the Y part, where read_distance
        // refuses it.
        size_t comma = value.find(',');
        if (comma == std::string_view::npos ||
            !read_distance(value.substr(0, comma), &o->page.right) ||
            !read_distance(value.substr(comma + 1), &o->page.down))
          return name + quoted(optarg) +
                 ": X,Y in inches or with a unit (0.03in, -1mm, 2pt), each "
                 "within an inch";
        o->page.registration = true;
        break;
      }
      case OUTLINES:
        o->page.outlines = true;
        break;
      case RECORDS: {
        // "5" gives 5 to 5, "5-" gives 5 to LONG_MAX and "5-9" gives 5 to 9. "-9" fails on its
        // empty FROM, and "9-5" because TO may not be below FROM.
        size_t dash = value.find('-');
        long from, to = LONG_MAX;
        bool ok = read_number(value.substr(0, dash), 1, LONG_MAX, &from);
        if (ok && dash == std::string_view::npos) to = from;
        if (ok && dash != std::string_view::npos && dash + 1 < value.size())
          ok = read_number(value.substr(dash + 1), from, LONG_MAX, &to);
        if (!ok)
          return name + quoted(optarg) +
                 ": FROM-TO, the lines on which the records start, FROM up "
                 "to TO";
        o->from = from;
        o->to = to;
        break;
      }
      case UPPER:
        o->upper = true;
        break;
      case CHECK:
        o->check = true;
        break;
      case FEED:
        if (value != "manual" && value != "tray")
          return name + quoted(optarg) + ": manual or tray";
        o->page.manual_feed = value == "manual";
        feed_given = true;
        break;
      case RETURN_ADDRESS:
        o->return_address = optarg;
        break;
      case HELP:
        o->help = true;
        // Returns at once, so later options go unread and check_together is skipped; a mistake
        // earlier on the line is still reported first.
        return "";
      case VERSION:
        o->version = true;
        return "";
      case ':':
        // getopt_long has already stepped past the option that lacks its value, so it is at optind
        // - 1.
        return pcl::printable(argv[optind - 1]) + " needs a value";
      default:
        // An unknown short option leaves its letter in optopt; optind may not have moved on yet,
        // as in "-xy". For an unknown long option optopt is 0 and the argument itself is quoted.
        if (optopt != 0)
          return "unknown option '-" +
                 pcl::printable(std::string(1, static_cast<char>(optopt))) +
                 "'";
        return "unknown option " + quoted(argv[optind - 1]);
    }
  }
  if (argc - optind > 1) return "more than one mailing list";
  // A lone "-" leaves input null, which means standard input, just as no operand does.
  if (optind < argc && std::strcmp(argv[optind], "-") != 0)
    o->input = argv[optind];
  return check_together(o, feed_given);
}

}  // namespace mailing
