#include "pcl/batch.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pcl/printer_channel.h"

namespace pcl {
namespace {

// Reads one line at a time from a descriptor, keeping at most
// BATCH_MAX_LINE bytes of a line.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // Reads the next line, without its line end, into `line`. Returns false
  // at the end of the input or when a read failed, which error() tells.
  bool next(std::string* line, bool* too_long) {
    line->clear();
    *too_long = false;
    bool any = false;
    for (;;) {
      if (at_ == end_) {
        ssize_t n = read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          error_ = errno;
          return false;
        }
        if (n == 0) return any;
        at_ = 0;
        end_ = static_cast<size_t>(n);
      }
      any = true;
      const char* start = buffer_ + at_;
      const void* lf = std::memchr(start, '\n', end_ - at_);
      size_t length =
          lf != nullptr ? static_cast<const char*>(lf) - start : end_ - at_;
      size_t room = BATCH_MAX_LINE + 1 - line->size();
      if (length > room) *too_long = true;
      line->append(start, std::min(length, room));
      at_ += length;
      if (lf != nullptr) {
        ++at_;
        break;
      }
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    if (line->size() > BATCH_MAX_LINE) *too_long = true;
    return true;
  }

  int error() const { return error_; }

 private:
  int fd_;
  char buffer_[1 << 16];
  size_t at_ = 0;
  size_t end_ = 0;
  int error_ = 0;
};

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool batch_printer_ready() { return printer_is_open() || printer_open(); }

int run_batch(const ProgramInfo& info, const char* file,
              const BatchMode& mode) {
  const char* name = file != nullptr ? file : "standard input";
  int fd = file != nullptr ? open(file, O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name, name, std::strerror(errno));
    return 1;
  }
  printer_count_pages(true);
  bool rejected = false;
  bool failed = false;
  LineReader reader(fd);
  std::string line;
  bool too_long;
  for (long number = 1; reader.next(&line, &too_long); ++number) {
    if (blank(line)) continue;
    std::string where = std::string(name) + ":" + std::to_string(number);
    LineOutcome outcome;
    if (too_long) {
      std::fprintf(stderr, "%s: %s: line longer than %zu bytes\n", info.name,
                   where.c_str(), BATCH_MAX_LINE);
      outcome = LineOutcome::REJECTED;
    } else if (line.find('\0') != std::string::npos) {
      std::fprintf(stderr, "%s: %s: line holds a NUL byte\n", info.name,
                   where.c_str());
      outcome = LineOutcome::REJECTED;
    } else {
      outcome = mode.handle(line, where);
    }
    if (outcome == LineOutcome::REJECTED) rejected = true;
    // Text that standard output lost stops the batch as a failed printer
    // does; it shows once stdio hands a buffer on.
    if (outcome == LineOutcome::PRINTER_FAILED || std::ferror(stdout)) {
      failed = true;
      break;
    }
  }
  int read_error = reader.error();
  if (file != nullptr) close(fd);
  if (printer_close() != 0) failed = true;
  if (failed) return 255;
  if (read_error != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name, name,
                 std::strerror(read_error));
    return 1;
  }
  return rejected ? mode.rejected : mode.done;
}

}  // namespace pcl
