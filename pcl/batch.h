// The --batch mode of the printing programs: a list read one line at a time,
// one page a line, all through one printer channel. Lines end at LF, a CR
// before it is dropped, blank lines are skipped, and memory stays bounded
// however long the input or any of its lines.
#ifndef PCL_BATCH_H_
#define PCL_BATCH_H_

#include <functional>
#include <string>
#include <string_view>

#include "pcl/program.h"

namespace pcl {

// The longest line a batch takes: room for two arguments of the longest
// length a command line can carry (128 KiB each) and the TAB between them.
// Longer lines are rejected, since no single run could be given them.
inline constexpr size_t BATCH_MAX_LINE = 256 * 1024;

// What the program made of one line.
enum class LineOutcome {
  // The line's page went to the printer, or its message to stdout.
  DONE,
  // The line was refused before anything reached the printer.
  REJECTED,
  // The printer failed; the batch stops here.
  PRINTER_FAILED,
};

// Prints the page of one line: `line` without its line end, `where` the
// input's name and the line's number ("list.txt:12") for messages.
using LineHandler =
    std::function<LineOutcome(std::string_view line, const std::string& where)>;

// What a program does with a list: the page of each line, and the statuses
// a batch ends with when neither the printer nor the list failed.
struct BatchMode {
  LineHandler handle;
  int done;
  int rejected;
};

// Opens the printer unless this batch has opened it already, so that a
// batch that prints nothing never opens it. Returns false when the open
// failed, which the channel has reported.
bool batch_printer_ready();

// Runs a batch of `file`, or of standard input when it is null: calls
// `mode.handle` for every line that is not blank, and rejects, with one line
// on stderr, lines that hold a NUL byte or are longer than BATCH_MAX_LINE.
// Returns `mode.rejected` when any line was rejected, else `mode.done`; 255
// when the printer or standard output failed, which stops the batch at once; 1
// when the input cannot be read, reported on stderr. The failure line of the
// printer says how many pages reached it.
int run_batch(const ProgramInfo& info, const char* file, const BatchMode& mode);

}  // namespace pcl

#endif  // PCL_BATCH_H_
