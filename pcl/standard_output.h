// Standard output of the printing programs, which logs what a run printed:
// whether the text written to it has arrived, and the line that tells a run
// stopped when it, or another file of the run's own, failed.
#ifndef PCL_STANDARD_OUTPUT_H_
#define PCL_STANDARD_OUTPUT_H_

#include <string>

#include "pcl/program_info.h"

namespace pcl {

// Flushes standard output. Returns 0 when the text written to it so far has
// arrived, or else the errno of why not: that of the flush when it failed,
// else `earlier`, what a write since errno was last cleared left in it,
// else EIO, for a write that failed long before and left no reason.
int flush_stdout(int earlier);

// Says on stderr that the run stopped because `what` failed, and how many
// pages the printer holds whole: "NAME: WHAT: WHY after N pages". The
// printer's own failures are told by the channel.
void report_stopped(const ProgramInfo& info, const std::string& what,
                    const std::string& why);

}  // namespace pcl

#endif  // PCL_STANDARD_OUTPUT_H_
