// The printer channel carries every PCL byte of a run to the printer. It is the
// program's one contact with the platform: PCL_PRINTER names a device, a file,
// a spooler command or a network printer. The channel gathers each page and
// hands it over whole at the page's end, so that a destination never holds
// part of a page, and it reports each failed run in one line on stderr.
#ifndef PCL_PRINTER_CHANNEL_H_
#define PCL_PRINTER_CHANNEL_H_

#include <string_view>

namespace pcl {

// Where the channel's bytes go in a test: a sink takes each command as it
// comes, in place of the destination that PCL_PRINTER names.
class PrinterSink {
 public:
  virtual ~PrinterSink() = default;

  // Hands all of `bytes` over, or returns false with errno set.
  virtual bool write(std::string_view bytes) = 0;
};

// Names the program in the lines the channel writes on stderr.
void printer_set_program(const char* name);

// Sends the channel's bytes to `sink` instead of the printer, and opens the
// channel to it; nullptr undoes it. `dest` names the sink in messages.
void printer_set_sink(PrinterSink* sink, const char* dest = "sink");

// Makes the failure line say how many pages reached the printer whole, as
// "... after 1200 pages", for a run that prints many.
void printer_count_pages(bool on);

// Opens the destination that PCL_PRINTER names (or the test's sink), and takes
// its lock where it has one. Returns true, or false once the failure is
// reported on stderr.
bool printer_open();

// Reports whether the channel is open, between printer_open and
// printer_close.
bool printer_is_open();

// Adds one command to the page. Returns the number of bytes taken, or -1 when
// the channel is not open or has failed.
int printer_write(std::string_view bytes);

// Hands the page gathered so far to the destination in one write. Returns 0,
// or -1 when this or an earlier write of the run failed; a failed page is
// taken back from a queue file.
int printer_end_page();

// Hands over what is left of a page, waits until a spooler has read it all
// and ended, and closes the destination. Returns 0, or -1 when any part of the
// run failed, which is then reported in one line that names the first cause:
// a spooler's own failure outranks the broken pipe it caused. Afterwards the
// channel is closed, as before printer_open.
int printer_close();

}  // namespace pcl

#endif  // PCL_PRINTER_CHANNEL_H_
