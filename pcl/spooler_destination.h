// A spooler as the printer: a command run by /bin/sh with the pages on its
// standard input, as `|lp -o raw`. Its own output goes to our stderr, so
// that our stdout carries only the program's text. The job has reached the
// spooler only when it has read every byte and ended well; a spooler that
// fails is taken to hold nothing, since lp queues a job only when it ends
// well.
#ifndef PCL_SPOOLER_DESTINATION_H_
#define PCL_SPOOLER_DESTINATION_H_

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "pcl/destination.h"

namespace pcl {

class SpoolerDestination final : public Destination {
 public:
  // Starts `command`, bounding each stretch in which it reads nothing by
  // PCL_PRINTER_TIMEOUT. Returns null with `why` set.
  static std::unique_ptr<SpoolerDestination> start(std::string_view command,
                                                   std::string* why);
  ~SpoolerDestination() override;

  bool take(std::string_view bytes) override;
  bool end_job() override;
  void abandon() override;
  uint64_t bytes_held() override;
  std::string count_text(long pages) const override;

 private:
  SpoolerDestination(int fd, pid_t pid, int timeout_ms);

  // How many bytes wait in the pipe, unread; -1 when that cannot be told.
  long unread() const;
  // Waits until the spooler has read every byte, or is gone, within the
  // timeout for each stretch without progress.
  bool wait_until_read();
  // Closes the pipe, collects the spooler's status and settles the failure:
  // the spooler's own outranks the broken pipe it caused.
  void finish(bool kill_first);

  int fd_;
  pid_t pid_;
  int timeout_ms_;
  uint64_t written_ = 0;
  uint64_t read_ = 0;
  // Our own failure, settled by finish(): the errno of a write, or a text.
  int error_ = 0;
  std::string why_;
};

}  // namespace pcl

#endif  // PCL_SPOOLER_DESTINATION_H_
