// Reads a mailing list as CSV, one record at a time, as spreadsheets and
// mailing software write it: fields quoted where they hold commas, quotes
// or line breaks, lines ending in CRLF, LF or CR, a UTF-8 byte order mark at
// the start. libcsv parses; this module feeds it line by line, so that it
// knows the line on which each record starts, and keeps memory bounded by
// one record.
#ifndef MAILING_CSV_READER_H_
#define MAILING_CSV_READER_H_

#include <csv.h>

#include <string>
#include <vector>

namespace mailing {

// The longest record taken, in bytes: room for a field of a few megabytes,
// which no address has, while a quote left open cannot make the reader hold
// the rest of a large file.
inline constexpr size_t CSV_MAX_RECORD = 4 << 20;

// One row of the input: its fields, and the line on which it starts,
// counted from 1.
struct CsvRow {
  long line = 0;
  std::vector<std::string> fields;
};

class CsvReader {
 public:
  // Reads from the open descriptor `fd`, which stays the caller's.
  explicit CsvReader(int fd);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  enum Result {
    // `row` holds the next row.
    ROW,
    // The input is over.
    END,
    // `row` holds the line of a row that could not be read, and why() says
    // why; the reading goes on after it with the next row.
    BAD_ROW,
    // The input failed, or a row was too long to go on after it; why()
    // says why, with `row` holding the row's line. Nothing more is read.
    FAILED,
  };

  // Reads the next row that holds anything but empty fields into `row`.
  Result next(CsvRow* row);

  const std::string& why() const { return why_; }

 private:
  static void end_field(void* data, size_t size, void* self);
  static void end_row(int terminator, void* self);

  // Reads the next line, with its line end, into line_, or as much of a
  // longer line as a record may hold. Returns false at the end of the input
  // or when the read failed, which sets why_.
  bool read_line();
  // Counts the line just read when it ended.
  void count_line();
  void restart_parser();

  int fd_;
  csv_parser parser_;
  char buffer_[1 << 16];
  size_t at_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool started_ = false;
  // The last line read ended with CR, so an LF that follows belongs to it.
  bool after_cr_ = false;
  std::string line_;
  // Whether line_ holds a line's end, and whether it is only the LF of a
  // CRLF whose CR ended the line before.
  bool line_ends_ = false;
  bool crlf_tail_ = false;
  long line_number_ = 0;
  // The line of the row being parsed, and the bytes fed to it so far;
  // no row is open while the line is 0.
  long row_line_ = 0;
  size_t row_bytes_ = 0;
  std::vector<std::string> fields_;
  size_t field_count_ = 0;
  bool row_done_ = false;
  bool finished_ = false;
  std::string why_;
};

}  // namespace mailing

#endif  // MAILING_CSV_READER_H_
