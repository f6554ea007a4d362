// The printer channel carries every PCL byte of a run to the printer that
// PCL_PRINTER names. It gathers each page and hands it to its destination
// (pcl/destination.h) whole at the page's end, so that a destination never
// holds part of a page, counts the pages the destination is known to hold
// whole, and reports each failed run in one line on stderr:
// "PROGRAM: printer DEST: why", with " after N pages" in a batch.
//
// The process state it changes, from printer_open to printer_close, which
// puts each back as it found it:
// - SIGPIPE and SIGXFSZ are ignored: a reader that hangs up, or a queue file
//   that reaches its size limit, is a failed write to report, not a silent
//   death.
// - SIGCHLD is at its default, so that a spooler's status can be collected
//   even when the caller ignored it.
// - SIGTERM, SIGINT and SIGHUP, unless ignored, are held back while a page is
//   being handed over and take effect, with their default action, once it is
//   whole; a second one during the hand-over acts at once. Between pages, or
//   between the pieces of a page over 1 MiB to a regular file, they act at
//   once, and a regular file is cut back to the last whole page first.
#ifndef PCL_PRINTER_CHANNEL_H_
#define PCL_PRINTER_CHANNEL_H_

#include <sys/stat.h>

#include <string_view>

namespace pcl {

class Destination;

// Names the program in the lines the channel writes on stderr.
void printer_set_program(const char* name);

// Makes every printer_open of the process open `destination`, which the
// caller owns, instead of the one PCL_PRINTER names, and opens the channel
// to it; null undoes it. `dest` names it in messages. For tests.
void printer_use(Destination* destination, const char* dest = "memory");

// Makes the failure line say how many pages the printer holds whole, as
// "... after 1200 pages", for a run that prints many.
void printer_count_pages(bool on);

// Opens the destination that PCL_PRINTER names, or the one printer_use gave,
// and takes its lock where it has one. Returns true, or false once the
// failure is reported on stderr.
bool printer_open();

// Whether the printer that printer_open would open is the regular file
// `file` describes, as a list that names the printer's own queue file is.
bool printer_is_file(const struct stat& file);

// Reports whether the channel is open, between printer_open and
// printer_close.
bool printer_is_open();

// Adds one command to the page. Returns the number of bytes taken, or -1 when
// the channel is not open or has failed.
int printer_write(std::string_view bytes);

// Hands the page gathered so far to the destination. Returns 0, or -1 when
// this or an earlier hand-over of the run failed.
int printer_end_page();

// The bytes of the page being gathered, not yet handed over.
std::string_view printer_gathered();

// Drops the page being gathered, for a run that stops before its end: the
// destination never sees it.
void printer_drop_page();

// Hands over what is left of a page, as after a rejected text, ends the job
// and closes the destination. Returns 0, or -1 when any part of the run
// failed, which is then reported in one line. Afterwards the channel is
// closed, as before printer_open.
int printer_close();

// The pages the destination holds whole, of the open run or the last one
// closed.
long printer_pages_held();

}  // namespace pcl

#endif  // PCL_PRINTER_CHANNEL_H_
