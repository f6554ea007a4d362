// The printer channel carries every PCL byte of a run to the printer. It is the
// program's one contact with the platform: PCL_PRINTER names a device, a file
// or a spooler command, and the channel opens it at the first byte it is given.
#ifndef PCL_PRINTER_CHANNEL_H_
#define PCL_PRINTER_CHANNEL_H_

#include <string_view>

namespace pcl {

// Where the channel's bytes go. The channel writes to the destination that
// PCL_PRINTER names unless a test has put a sink of its own in its place.
class PrinterSink {
 public:
  virtual ~PrinterSink() = default;

  // Hands all of `bytes` over, or returns false with errno set.
  virtual bool write(std::string_view bytes) = 0;
};

// Names the program in the lines the channel writes on stderr.
void printer_set_program(const char* name);

// Sends the channel's bytes to `sink` instead of the printer; nullptr undoes
// it. `dest` names the sink in messages.
void printer_set_sink(PrinterSink* sink, const char* dest = "sink");

// Opens the destination that PCL_PRINTER names, or the test's sink. Returns
// true, or false once the failure is reported on stderr.
bool printer_open();

// Writes one command whole, opening the printer first if this is the run's
// first byte for it. Returns the number of bytes written, or -1 when the write
// failed; the first failure of a run is reported on stderr. A printer that
// cannot be opened is reported on stderr and ends the process with status 255.
int printer_write(std::string_view bytes);

// Reports whether any write of the run has failed so far.
bool printer_failed();

// Closes the printer and waits for a spooler to finish. Returns 0, or -1 when
// any write, the close or the spooler failed; each such failure not yet
// reported is reported on stderr. Afterwards the channel is as it was before
// its first write.
int printer_close();

}  // namespace pcl

#endif  // PCL_PRINTER_CHANNEL_H_
