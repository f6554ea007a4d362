#include "pcl/batch.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pcl/page_layer.h"
#include "pcl/printable.h"
#include "pcl/printer_channel.h"
#include "pcl/standard_output.h"

namespace pcl {
namespace {

// Reads one line at a time from a descriptor, keeping at most
// BATCH_MAX_LINE + 1 bytes of a line, enough to tell that it is too long.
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
        if (n == 0) break;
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
    if (!any) return false;
    // The last line is held to the same limit as the others, whether or not
    // a line end closes it.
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

int run_batch(const ProgramInfo& info, const char* file,
              const BatchMode& mode) {
  std::string name = file != nullptr ? printable(file) : "standard input";
  int fd = file != nullptr ? open(file, O_RDONLY | O_CLOEXEC) : STDIN_FILENO;
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name, name.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // A list that is the printer's own queue file would grow as it is read,
  // page after page, until the disk is full.
  struct stat st;
  if (fstat(fd, &st) == 0 && printer_is_file(st)) {
    std::fprintf(stderr, "%s: %s: the list is the printer's file\n", info.name,
                 name.c_str());
    if (file != nullptr) close(fd);
    return 1;
  }
  printer_count_pages(true);
  bool rejected = false;
  bool printer_failed = false;
  // The errno of a write to stdout that failed, 0 while none has.
  int stdout_error = 0;
  LineReader reader(fd);
  std::string line;
  bool too_long;
  for (long number = 1; reader.next(&line, &too_long); ++number) {
    if (blank(line)) continue;
    std::string where = name + ":" + std::to_string(number);
    if (too_long) {
      std::fprintf(stderr, "%s: %s: line longer than %zu bytes\n", info.name,
                   where.c_str(), BATCH_MAX_LINE);
      rejected = true;
      continue;
    }
    if (line.find('\0') != std::string::npos) {
      std::fprintf(stderr, "%s: %s: line holds a NUL byte\n", info.name,
                   where.c_str());
      rejected = true;
      continue;
    }
    // Whatever the line wrote to stdout is flushed before the batch goes on,
    // and the reason of a failure is taken from the write that failed.
    errno = 0;
    if (mode.accept && !mode.accept(line, where)) {
      rejected = true;
      if ((stdout_error = flush_stdout(errno)) != 0) break;
      continue;
    }
    // The printer is opened at the first page, so that a batch that prints
    // nothing never opens it.
    if (!printer_is_open() && !printer_open()) {
      printer_failed = true;
      break;
    }
    mode.draw(line);
    // The echo reaches stdout before its page reaches the printer, so that
    // what stdout logs is never short of what was printed.
    if ((stdout_error = flush_stdout(errno)) != 0) {
      printer_drop_page();
      break;
    }
    if (page_end() != 2) {
      printer_failed = true;
      break;
    }
  }
  int read_error = reader.error();
  if (file != nullptr) close(fd);
  if (printer_close() != 0) printer_failed = true;
  // The printer's failure outranks that of standard output.
  if (printer_failed) return 255;
  if (stdout_error != 0) {
    report_stopped(info, "standard output", std::strerror(stdout_error));
    return 255;
  }
  if (read_error != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", info.name, name.c_str(),
                 std::strerror(read_error));
    return 1;
  }
  return rejected ? mode.rejected : mode.done;
}

}  // namespace pcl
