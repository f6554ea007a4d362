#include "mailing/csv_reader.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mailing {
namespace {

// Strict parsing turns a quote that does not belong where it stands into an
// error at its line, rather than the start of a field that swallows the
// lines after it; an unclosed quote at the end of the input is one too.
constexpr unsigned char OPTIONS = CSV_STRICT | CSV_STRICT_FINI;

// Whether a line holds more than the spaces, tabs and line ends that libcsv
// skips before a row.
bool has_content(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

}  // namespace

CsvReader::CsvReader(int fd) : fd_(fd) { csv_init(&parser_, OPTIONS); }

CsvReader::~CsvReader() { csv_free(&parser_); }

void CsvReader::restart_parser() {
  csv_free(&parser_);
  csv_init(&parser_, OPTIONS);
  field_count_ = 0;
  row_done_ = false;
  row_line_ = 0;
  row_bytes_ = 0;
}

void CsvReader::end_field(void* data, size_t size, void* self) {
  auto* reader = static_cast<CsvReader*>(self);
  if (reader->field_count_ == reader->fields_.size())
    reader->fields_.emplace_back();
  reader->fields_[reader->field_count_++].assign(static_cast<char*>(data),
                                                 size);
}

void CsvReader::end_row(int, void* self) {
  static_cast<CsvReader*>(self)->row_done_ = true;
}

bool CsvReader::read_line() {
  line_.clear();
  line_ends_ = false;
  crlf_tail_ = false;
  for (;;) {
    if (at_ == end_) {
      if (eof_) return !line_.empty();
      ssize_t n = read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why_ = std::strerror(errno);
        return false;
      }
      at_ = 0;
      end_ = static_cast<size_t>(n);
      eof_ = n == 0;
      // A byte order mark is no part of the first field.
      if (!started_ && n > 0) {
        started_ = true;
        if (end_ >= 3 && std::memcmp(buffer_, "\xef\xbb\xbf", 3) == 0) at_ = 3;
      }
      continue;
    }
    if (after_cr_) {
      after_cr_ = false;
      if (line_.empty() && buffer_[at_] == '\n') {
        line_.assign(1, '\n');
        ++at_;
        crlf_tail_ = true;
        return true;
      }
    }
    const char* start = buffer_ + at_;
    const char* stop = buffer_ + end_;
    const char* found = std::find_if(
        start, stop, [](char c) { return c == '\n' || c == '\r'; });
    size_t length = static_cast<size_t>(found - start) + (found != stop);
    // A line is taken in pieces once it outgrows what a record may hold,
    // which the caller then refuses.
    size_t room = CSV_MAX_RECORD + 1 - line_.size();
    bool ends = found != stop && length <= room;
    length = std::min(length, room);
    line_.append(start, length);
    at_ += length;
    if (ends) {
      line_ends_ = true;
      after_cr_ = *found == '\r';
      return true;
    }
    if (line_.size() > CSV_MAX_RECORD) return true;
  }
}

void CsvReader::count_line() {
  if (line_ends_ && !crlf_tail_) ++line_number_;
}

CsvReader::Result CsvReader::next(CsvRow* row) {
  why_.clear();
  for (;;) {
    if (row_done_) {
      row->line = row_line_;
      row->fields.resize(field_count_);
      bool empty = true;
      for (size_t i = 0; i < field_count_; ++i) {
        row->fields[i].swap(fields_[i]);
        empty = empty && row->fields[i].empty();
      }
      field_count_ = 0;
      row_done_ = false;
      row_line_ = 0;
      row_bytes_ = 0;
      if (!empty) return ROW;
      continue;
    }
    if (finished_) return END;
    if (!read_line()) {
      finished_ = true;
      row->line = row_line_ != 0 ? row_line_ : line_number_ + 1;
      if (!why_.empty()) return FAILED;
      if (csv_fini(&parser_, end_field, end_row, this) != 0) {
        why_ = "a quoted field is not closed by the end of the input";
        row_done_ = false;
        return BAD_ROW;
      }
      continue;
    }
    // The line this piece is on; a CRLF's LF is on the line its CR ended.
    long number = line_number_ + (crlf_tail_ ? 0 : 1);
    count_line();
    if (row_line_ == 0 && has_content(line_)) row_line_ = number;
    if (row_line_ != 0) {
      row_bytes_ += line_.size();
      if (row_bytes_ > CSV_MAX_RECORD) {
        finished_ = true;
        row->line = row_line_;
        why_ =
            "record longer than " + std::to_string(CSV_MAX_RECORD) + " bytes";
        return FAILED;
      }
    }
    if (csv_parse(&parser_, line_.data(), line_.size(), end_field, end_row,
                  this) < line_.size()) {
      row->line = row_line_ != 0 ? row_line_ : number;
      restart_parser();
      // The rest of the line belongs to the row that failed.
      while (!line_ends_ && read_line()) count_line();
      why_ = "misplaced quote on line " + std::to_string(number) +
             ": a quoted field is quoted whole, its own quotes doubled";
      return BAD_ROW;
    }
  }
}

}  // namespace mailing
