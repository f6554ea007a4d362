// The --batch mode of the printing programs: a list read one line at a time,
// one page a line, all through one printer channel. Lines end at LF, a CR
// before it is dropped, blank lines are skipped, and memory stays bounded
// however long the input or any of its lines.
#ifndef PCL_BATCH_H_
#define PCL_BATCH_H_

#include <functional>
#include <string>
#include <string_view>

#include "pcl/program_info.h"

namespace pcl {

// The longest line a batch takes: room for two arguments of the longest
// length a command line can carry (128 KiB each) and the TAB between them.
// Longer lines are rejected, since no single run could be given them.
inline constexpr size_t BATCH_MAX_LINE = 256 * 1024;

// What a program does with a list.
struct BatchMode {
  // Checks a line before anything of it is printed: `line` without its line
  // end, `where` the input's name and the line's number ("list.txt:12") for
  // messages. Returns false for a line it rejects, having said why; nothing
  // of that line reaches the printer. Null takes every line.
  std::function<bool(std::string_view line, const std::string& where)> accept;
  // Draws the page of an accepted line, from page_begin on, and writes its
  // echo to stdout. The batch then ends the page.
  std::function<void(std::string_view line)> draw;
  // The statuses a batch ends with when neither the printer nor standard
  // output nor the list failed: every line printed, or some rejected.
  int done;
  int rejected;
};

// Runs a batch of `file`, or of standard input when it is null: for every
// line that is not blank, `mode.accept`, then, with the printer opened
// before the first page, `mode.draw`, a flush of stdout and the page's end.
// Lines that hold a NUL byte or are longer than BATCH_MAX_LINE are rejected
// with one line on stderr. Returns `mode.rejected` when any line was
// rejected, else `mode.done`; 255 when the printer or standard output failed,
// which stops the batch before the next page and is told in one line that
// says how many pages the printer holds whole; 1 when the list cannot be
// read, or is the printer's own file.
int run_batch(const ProgramInfo& info, const char* file, const BatchMode& mode);

}  // namespace pcl

#endif  // PCL_BATCH_H_
