/*
 * Reduces the state of stdout to one errno, and ends a stopped run's message with the printer's
 * page count.
 */
#include "pcl/standard_output.h"

#include <errno.h>

#include <cstdio>

#include "pcl/printer_channel.h"

namespace pcl {

int flush_stdout(int earlier) {
  int error = earlier;
  if (std::fflush(stdout) != 0) error = errno;
  // The error mark outlasts the write that set it, so a flush that succeeds now cannot hide text
  // lost earlier.
  if (!std::ferror(stdout)) return 0;
  return error != 0 ? error : EIO;
}

void report_stopped(const ProgramInfo& info, const std::string& what,
                    const std::string& why) {
  long pages = printer_pages_held();
  std::fprintf(stderr, "%s: %s: %s after %ld %s\n", info.name, what.c_str(),
               why.c_str(), pages, pages == 1 ? "page" : "pages");
}

}  // namespace pcl
