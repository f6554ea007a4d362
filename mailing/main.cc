// mailing prints a mailing list, CSV with a header row, as address blocks
// with their Intelligent Mail barcode, many to a sheet of labels or one to
// an envelope, and logs on standard output where each record went.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imb/encoder.h"
#include "mailing/address.h"
#include "mailing/csv_reader.h"
#include "mailing/layout.h"
#include "mailing/options.h"
#include "mailing/serial.h"
#include "mailing/sheet.h"
#include "mailing/stock.h"
#include "mailing/text.h"
#include "pcl/above_stdio.h"
#include "pcl/page_layer.h"
#include "pcl/printable.h"
#include "pcl/printer_channel.h"
#include "pcl/program.h"
#include "pcl/standard_output.h"

namespace {

// Mailing::run keeps the exit statuses promised here: 1 for a rejected record or a list that can't
// be read, 255 when the printer, standard output or the serial file fails, and 1 rather than 255
// for the serial file under --check. Change the text and run() together.
const pcl::ProgramInfo INFO = {
    "mailing",
    "USAGE: mailing [OPTIONS] [FILE]\n"
    "\n"
    "Prints the mailing list in FILE, or standard input, CSV with a header\n"
    "row, one address block with its Intelligent Mail barcode a label, sheet\n"
    "after sheet, or one an envelope. Columns are found by name, in any case:\n"
    "name, company, address1 (or address or street), address2, city, state,\n"
    "zip (5 or 9 digits, or 5 with zip4 or plus4), and optionally tracking\n"
    "(20 digits) and delivery_point (or dpbc, 2 digits). Standard output\n"
    "gets a line for each printed record: the line it starts on, the sheet,\n"
    "the label, the tracking code and the routing code, tab-separated.\n"
    "\n"
    "  --stock NAME          the labels or envelopes, avery-5163 unless set\n"
    "  --list-stocks         show the stocks and what a label holds\n"
    "  --barcode imb|none    the barcode above the address, imb unless set\n"
    "  --mailer-id MID       make tracking codes of the mailer ID (6 or 9\n"
    "  --service-type STID   digits), the service type (3), the barcode ID\n"
    "  --barcode-id ID       (2, 00 unless set) and a serial from FILE,\n"
    "  --serial-file FILE    which holds the next serial\n"
    "  --first-serial N      start a new serial file at N\n"
    "  --start N             put the first record on label N of the first\n"
    "                        sheet, across then down\n"
    "  --offset X,Y          shift the print right and down, in inches or\n"
    "                        with a unit: 0.03in, -1mm, 2pt\n"
    "  --outlines            draw each label's edge as well\n"
    "  --records FROM-TO     print only the records that start on lines\n"
    "                        FROM to TO, as standard output numbers them\n"
    "  --upper               print the address in capitals, without\n"
    "                        punctuation but hyphens\n"
    "  --check               check the list and the stock, print nothing\n"
    "  --feed manual|tray    where envelopes come from, tray unless set\n"
    "  --return-address FILE print up to 5 lines of FILE on each envelope\n"
    "\n"
    "Example: mailing --stock avery-5161 --mailer-id 123456 \\\n"
    "           --service-type 040 --serial-file serials list.csv\n",
    0,
    "  0    every record printed, or --help, --version or --list-stocks\n"
    "       answered; with --check, every record would print\n"
    "  1    a wrong command line, or a record rejected (the others printed)\n"
    "       or the list could not be read; with --check, a record or the\n"
    "       serial file would fail\n"
    "  255  the printer, standard output or the serial file failed; the run\n"
    "       stopped there, and says after how many pages\n",
    nullptr,
    -1,
    true,
    true,
};

// Opens `path` for reading above standard error, so that a run started
// without standard output never writes its text into the file.
int open_input(const char* path) {
  return pcl::above_stdio(open(path, O_RDONLY | O_CLOEXEC));
}

// Prints one line per stock, with the capacity worked out twice because the barcode takes room
// from the address lines.
void list_stocks() {
  for (const mailing::Stock* s = mailing::stocks_begin();
       s != mailing::stocks_end(); ++s) {
    std::string what = std::string(s->description) + ", " +
                       mailing::inches(s->width) + " x " +
                       mailing::inches(s->height) + " in";
    if (!s->envelope)
      what += ", " + std::to_string(s->across) + " x " +
              std::to_string(s->down) + " a sheet";
    mailing::Capacity with = mailing::capacity(*s, true);
    mailing::Capacity without = mailing::capacity(*s, false);
    // No address block has more than five lines.
    auto lines = [](int n) { return std::to_string(std::min(n, 5)); };
    // A stock whose labels can't hold the barcode has no useful line count for that case, so only
    // the count without it is shown. Counts are capped: a label with room for 7 lines is listed as
    // 5.
    std::string holds = with.barcode
                            ? lines(with.lines) + " lines with the barcode, " +
                                  lines(without.lines) + " without"
                            : "too narrow for the barcode, " +
                                  lines(without.lines) + " lines without";
    holds += ", " + std::to_string(without.chars) + " characters a line";
    std::printf("%-17s %s; %s", s->name, what.c_str(), holds.c_str());
    if (*s->aliases != '\0') std::printf("; also %s", s->aliases);
    std::printf("\n");
  }
}

// A record on the page being filled.
struct Piece {
  // Counted from 0, across then down; the log shows it plus one.
  int label;
  std::vector<std::string> lines;
  // The encoded barcode, empty under --barcode none.
  std::string bars;
};

// Prints a list page by page. run() checks the setup and the header, then hands each row to
// take(), which checks it and adds it to the page being filled; finish_page() issues the serials,
// writes the log and draws the page once it is full or the list ends. A method that returns false
// has set status_, and run() then prints nothing more. Under --check the same path runs, but only
// counts.
class Mailing {
 public:
  // Keeps a reference to the options, which must outlive this object, and needs options.page.stock
  // to be set. fit_ is computed from stock_, so stock_ has to stay declared before it. --start
  // counts from 1 and label_ from 0: --start 3 gives label_ 2.
  explicit Mailing(const mailing::Options& options)
      : o_(options),
        stock_(*options.page.stock),
        fit_(mailing::capacity(stock_, options.barcode)),
        label_(options.start - 1) {}

  int run();

 private:
  int prepare();
  void reject(long line, const std::string& why);
  // Checks a record and takes its label. Returns false when the run must
  // stop, with status_ set.
  bool take(const mailing::CsvRow& row);
  // Hands the page over. Returns false when the run must stop.
  bool finish_page();
  bool fail(const std::string& what, const std::string& why);
  std::string read_return_address();

  const mailing::Options& o_;
  const mailing::Stock& stock_;
  mailing::Capacity fit_;
  std::string input_;
  mailing::Columns columns_;
  mailing::SerialFile serial_;
  // The serial the next made tracking code gets. It runs ahead of the serial file, which
  // finish_page() brings up to date once a page.
  long long next_serial_ = 0;
  // One past the last serial the mailer ID allows.
  long long serial_end_ = 0;
  bool serials_on_page_ = false;
  // The records on the page being filled.
  int on_page_ = 0;
  // Set under --check once the serials have run out, so that it is reported a single time and
  // still makes the exit status 1.
  bool serials_out_ = false;
  std::vector<std::string> return_lines_;
  std::vector<Piece> page_;
  // The log lines of the page being filled, held back until finish_page() so that a page given up
  // before then is never logged.
  std::string log_;
  // The next free label, from 0. A rejected record leaves it alone, so labels are filled without
  // gaps.
  int label_;
  int page_number_ = 1;
  // Pages finished with at least one record on them, whereas page_number_ is the number of the
  // sheet being filled.
  long pages_ = 0;
  long records_ = 0;
  long rejected_ = 0;
  int status_ = 0;
};

// Reports a record and counts it, and the run goes on. The count alone turns the exit status to 1
// at the end.
void Mailing::reject(long line, const std::string& why) {
  std::fprintf(stderr, "mailing: %s:%ld: %s\n", input_.c_str(), line,
               why.c_str());
  ++rejected_;
}

// Always returns false, so that a caller can report, set status_ and stop in one return statement.
bool Mailing::fail(const std::string& what, const std::string& why) {
  pcl::report_stopped(INFO, what, why);
  status_ = 255;
  return false;
}

// Fills return_lines_ from the file, or returns why it can't; an empty string means success. A
// file with nothing but blank lines succeeds and leaves return_lines_ empty, so no return address
// is drawn.
std::string Mailing::read_return_address() {
  std::string name = pcl::printable(o_.return_address);
  int fd = open_input(o_.return_address);
  if (fd < 0) return name + ": " + std::strerror(errno);
  // A return address is a few lines; more than this is not one.
  const size_t MOST = 4096;
  std::string text;
  char buffer[MOST + 1];
  ssize_t n;
  // The buffer is one byte larger than the limit, so a longer file shows itself without being read
  // whole: 4096 bytes pass after a second read returns 0, while a 4097th byte ends the loop and is
  // refused below.
  while (text.size() <= MOST && (n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = name + ": " + std::strerror(errno);
      close(fd);
      return why;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (text.size() > MOST)
    return name + ": longer than " + std::to_string(MOST) + " bytes";
  std::vector<std::string> lines;
  // The last line counts with or without its newline: "A\nB" and "A\nB\n" both give two lines,
  // because a final newline leaves `at` at the end of the text.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // Only blank lines at the end are dropped. Those above or between the others keep their place,
  // which also keeps the line numbers in the messages below equal to those in the file.
  while (!lines.empty() && mailing::trim(lines.back()).empty())
    lines.pop_back();
  if (lines.size() > mailing::RETURN_ADDRESS_LINES)
    return name + ": " + std::to_string(lines.size()) +
           " lines, and a return address takes " +
           std::to_string(mailing::RETURN_ADDRESS_LINES);
  int most = mailing::return_address_chars(stock_);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string where = name + ":" + std::to_string(i + 1) + ": ";
    std::string latin1;
    std::string why = mailing::to_latin1(lines[i], &latin1);
    if (!why.empty()) return where + "the line " + why;
    // Measured after the conversion, since Latin-1 has one byte to a character and size() is then
    // the number of characters printed.
    latin1 = std::string(mailing::trim(latin1));
    if (static_cast<int>(latin1.size()) > most)
      return where + std::to_string(latin1.size()) +
             " characters, and a return address line on " + stock_.name +
             " takes " + std::to_string(most);
    return_lines_.push_back(latin1);
  }
  return "";
}

// Checks what can be checked before the first record: the stock against the
// barcode, the return address, the serial file.
int Mailing::prepare() {
  if (o_.barcode && !fit_.barcode) {
    std::fprintf(stderr,
                 "mailing: %s: labels %s in wide; the barcode with its clear "
                 "zones needs labels %s in wide: use --barcode none, or a "
                 "4 in label such as avery-5161\n",
                 stock_.name, mailing::inches(stock_.width).c_str(),
                 mailing::inches(mailing::barcode_label_width()).c_str());
    return 1;
  }
  if (o_.return_address != nullptr) {
    std::string why = read_return_address();
    if (!why.empty()) {
      std::fprintf(stderr, "mailing: %s\n", why.c_str());
      return 1;
    }
  }
  return 0;
}

// The checks run in order and the first failure is the one reported. They all come before a serial
// or a label is taken, so a rejected record uses up neither.
bool Mailing::take(const mailing::CsvRow& row) {
  mailing::MailPiece piece;
  std::string why = mailing::make_piece(columns_, row.fields, o_.upper, &piece);
  if (why.empty() && static_cast<int>(piece.lines.size()) > fit_.lines)
    why = std::to_string(piece.lines.size()) + " lines, and " +
          (stock_.envelope ? "the read area of " : "a label of ") +
          stock_.name + " holds " + std::to_string(fit_.lines) +
          (o_.barcode ? " with the barcode" : "");
  for (size_t i = 0; why.empty() && i < piece.lines.size(); ++i)
    if (static_cast<int>(piece.lines[i].size()) > fit_.chars)
      why = "line " + std::to_string(i + 1) + " has " +
            std::to_string(piece.lines[i].size()) + " characters, and " +
            (stock_.envelope ? "the read area of " : "a label of ") +
            stock_.name + " takes " + std::to_string(fit_.chars);
  // Decided record by record: a list may bring tracking codes for some records and leave the field
  // empty in others, which then get a made code if there is a mailer ID.
  bool make_tracking = o_.barcode && piece.tracking.empty();
  if (why.empty() && o_.barcode && !make_tracking)
    why = check_imb(piece.tracking, piece.routing);
  if (why.empty() && make_tracking && o_.mailer_id.empty())
    why =
        "no tracking code: its tracking field is empty, and no "
        "--mailer-id makes one";
  if (!why.empty()) {
    reject(row.line, why);
    return true;
  }
  if (make_tracking) {
    // serial_end_ itself is not allowed: if it is 1000, serial 999 is still used, and the next
    // record that needs one ends up here.
    if (next_serial_ >= serial_end_) {
      std::string why =
          "serial " + std::to_string(next_serial_) + " is past the last, " +
          std::to_string(serial_end_ - 1) + ", of a " +
          std::to_string(o_.mailer_id.size()) + "-digit mailer ID";
      // Stopping here leaves the page being filled unprinted and unlogged, and its serials are not
      // yet taken from the serial file. Under --check the run continues, so that the remaining
      // records are still checked.
      if (!o_.check)
        return fail("serial file " + pcl::printable(o_.serial_file), why);
      if (!serials_out_)
        std::fprintf(stderr, "mailing: serial file %s: %s\n",
                     pcl::printable(o_.serial_file).c_str(), why.c_str());
      serials_out_ = true;
    }
    // Moves the serial on in memory only.
    piece.tracking = mailing::tracking_code(o_, next_serial_++);
    serials_on_page_ = true;
  }
  ++records_;
  ++on_page_;
  // --check stores no pieces and no log; on_page_ is enough for finish_page() to count the page.
  if (!o_.check) {
    page_.push_back(
        {label_, std::move(piece.lines),
         o_.barcode ? encode_imb(piece.tracking, piece.routing) : ""});
    // Without a barcode the tracking field is empty but its tab stays, so each line has five
    // fields. The third record on the first sheet, with label_ 2 and page_number_ 1, is logged as
    // sheet 1, label 3.
    log_ += std::to_string(row.line) + "\t" + std::to_string(page_number_) +
            "\t" + std::to_string(label_ + 1) + "\t" +
            (o_.barcode ? piece.tracking : "") + "\t" + piece.routing + "\n";
  }
  // With 10 labels a sheet, the record put on label_ 9 makes this 10 and finishes the page; with
  // one label, each record does.
  if (++label_ == stock_.labels()) return finish_page();
  return true;
}

// Does nothing but reset the page when no record is on it, so run() can call it at the end of the
// list even if the last record has just filled a sheet.
bool Mailing::finish_page() {
  if (on_page_ > 0 && o_.check) {
    ++pages_;
  } else if (on_page_ > 0) {
    // Opened at the first page that has something to print, so a list whose records are all
    // rejected never opens the printer.
    if (!pcl::printer_is_open() && !pcl::printer_open()) {
      status_ = 255;
      return false;
    }
    // The serials are issued before the page can be printed, and the log
    // tells what went where before the printer has it.
    if (serials_on_page_) {
      // One step covers all serials of the page. If the run fails after this, those serials are
      // skipped rather than put on a second piece of mail.
      std::string why = serial_.advance(next_serial_);
      if (!why.empty())
        return fail("serial file " + pcl::printable(o_.serial_file), why);
    }
    // Cleared so that an error left by an earlier call is not taken for a failed write of the log.
    errno = 0;
    std::fputs(log_.c_str(), stdout);
    if (int error = pcl::flush_stdout(errno); error != 0)
      return fail("standard output", std::strerror(error));
    mailing::begin_page(o_.page);
    if (!return_lines_.empty())
      mailing::draw_block(mailing::place_return_address(stock_), return_lines_,
                          "");
    for (const Piece& piece : page_)
      mailing::draw_block(mailing::place_block(
                              stock_, piece.label,
                              static_cast<int>(piece.lines.size()), o_.barcode),
                          piece.lines, piece.bars);
    // The page is added to pages_ only after this test, so one that fails here is not counted as
    // printed.
    if (pcl::page_end() != 2) {
      pcl::printer_close();
      status_ = 255;
      return false;
    }
    ++pages_;
  }
  page_.clear();
  log_.clear();
  serials_on_page_ = false;
  on_page_ = 0;
  // Later sheets begin at their first label; --start applies to the first sheet alone.
  label_ = 0;
  ++page_number_;
  return true;
}

// Returns the exit status. Everything that can be refused up front (stock, return address, list,
// header, serial file) is refused before the first record is taken.
int Mailing::run() {
  pcl::printer_count_pages(true);
  if (int status = prepare(); status != 0) return status;
  input_ = o_.input != nullptr ? pcl::printable(o_.input) : "standard input";
  int fd = o_.input != nullptr ? open_input(o_.input) : STDIN_FILENO;
  if (fd < 0) {
    std::fprintf(stderr, "mailing: %s: %s\n", input_.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // A list that is the printer's own queue file would grow as it is read,
  // sheet after sheet, until the disk is full.
  struct stat st;
  if (!o_.check && fstat(fd, &st) == 0 && pcl::printer_is_file(st)) {
    std::fprintf(stderr, "mailing: %s: the list is the printer's file\n",
                 input_.c_str());
    if (o_.input != nullptr) close(fd);
    return 1;
  }
  mailing::CsvReader reader(fd);
  mailing::CsvRow row;
  bool input_failed = false;
  // The first row must be the header. The tests below depend on their order: find_columns fills
  // columns_ in its own condition, and the test after it reads columns_.tracking, negative when
  // the list has no such column. Empty fields in a column that does exist are left to take().
  mailing::CsvReader::Result result = reader.next(&row);
  std::string why;
  std::string where = input_ + ":" + std::to_string(row.line);
  if (result == mailing::CsvReader::END)
    why = input_ + ": no header row";
  else if (result != mailing::CsvReader::ROW)
    why = where + ": " + reader.why();
  else if (std::string problem = mailing::find_columns(row.fields, &columns_);
           !problem.empty())
    why = where + ": " + problem;
  else if (o_.barcode && columns_.tracking < 0 && o_.mailer_id.empty())
    why = input_ +
          ": no tracking column: give --mailer-id, --service-type and "
          "--serial-file to make tracking codes, or --barcode none";
  if (!why.empty()) {
    std::fprintf(stderr, "mailing: %s\n", why.c_str());
    if (o_.input != nullptr) close(fd);
    return 1;
  }
  // Reached only when the header is good, so a wrong list leaves the serial file alone. --check
  // uses peek and never opens serial_, and next_serial_ ends up set either way.
  if (!o_.mailer_id.empty()) {
    std::string path = o_.serial_file;
    why = o_.check
              ? mailing::SerialFile::peek(path, o_.first_serial, &next_serial_)
              : serial_.open(path, o_.first_serial);
    if (!o_.check) next_serial_ = serial_.next();
    serial_end_ = mailing::serial_limit(o_.mailer_id);
    if (!why.empty()) {
      std::fprintf(stderr, "mailing: serial file %s: %s\n",
                   pcl::printable(o_.serial_file).c_str(), why.c_str());
      if (o_.input != nullptr) close(fd);
      return o_.check ? 1 : 255;
    }
  }
  bool going = true;
  while (going) {
    result = reader.next(&row);
    if (result == mailing::CsvReader::END) break;
    // The records after the range are neither read nor judged.
    if (row.line > o_.to) break;
    if (result == mailing::CsvReader::FAILED) {
      std::fprintf(stderr, "mailing: %s:%ld: %s\n", input_.c_str(), row.line,
                   reader.why().c_str());
      input_failed = true;
      break;
    }
    if (row.line < o_.from) continue;
    if (result == mailing::CsvReader::BAD_ROW)
      reject(row.line, reader.why());
    else
      going = take(row);
  }
  if (o_.input != nullptr) close(fd);
  // Prints the last, partly filled sheet. After a failure it must not run, or it would go on
  // printing when the run is meant to have stopped.
  if (going) going = finish_page();
  // A failure to close the printer outranks the other results, because pages already handed over
  // may be affected.
  if (pcl::printer_close() != 0) return 255;
  if (!going) return status_;
  if (o_.check) {
    std::printf("%s: %ld %s to print on %ld %s, %ld rejected\n", input_.c_str(),
                records_, records_ == 1 ? "record" : "records", pages_,
                pages_ == 1 ? "page" : "pages", rejected_);
    if (serials_out_) return 1;
  }
  // Rejected records give 1 even though the others were printed.
  return input_failed || rejected_ > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A standard output whose reader is gone is a failed write to report, as
  // in the other programs, rather than a silent death.
  signal(SIGPIPE, SIG_IGN);
  pcl::Start start = pcl::start_program(argc, argv, INFO);
  if (start.action == pcl::Start::REPLY) {
    std::fputs(start.text.c_str(), stdout);
    return pcl::end_program(INFO, start.status);
  }
  mailing::Options options;
  std::string why = mailing::parse_options(argc, argv, &options);
  if (!why.empty()) return pcl::end_program(INFO, pcl::usage_error(INFO, why));
  // Reached when parse_options finds --help or --version among other options. start_program is
  // called again with just that word, so the reply is the same text as when the option is given
  // alone.
  if (options.help || options.version) {
    char help[] = "--help", version[] = "--version";
    char* words[] = {argv[0], options.help ? help : version, nullptr};
    std::fputs(pcl::start_program(2, words, INFO).text.c_str(), stdout);
    return pcl::end_program(INFO, 0);
  }
  if (options.list_stocks) {
    list_stocks();
    return pcl::end_program(INFO, 0);
  }
  // Keeps a reference to `options`, which lives until main returns.
  Mailing mailing(options);
  // A run that ends with 255 has said why, and end_program says no more.
  return pcl::end_program(INFO, mailing.run());
}
