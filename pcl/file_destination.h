// A path as the printer: a regular file that collects pages to send later, a
// printer device, or a FIFO that another program reads. Runs that share one
// take turns under an exclusive lock, so that each page arrives whole and
// contiguous, and a page that cannot be written whole is cut off a regular
// file again, so that a queue file only ever holds whole pages.
#ifndef PCL_FILE_DESTINATION_H_
#define PCL_FILE_DESTINATION_H_

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <string>

#include "pcl/destination.h"

namespace pcl {

class FileDestination final : public Destination {
 public:
  // Opens `path` for appending, creating it when missing, and waits for its
  // lock. Returns null with `why` set.
  static std::unique_ptr<FileDestination> open(const std::string& path,
                                               std::string* why);
  ~FileDestination() override;

  bool take(std::string_view bytes) override;
  bool end_job() override;
  void abandon() override;
  void page_taken() override;
  bool withdraws() const override { return regular_; }
  void withdraw_in_signal_handler() override;
  uint64_t bytes_held() override;

 private:
  FileDestination(int fd, bool regular, bool fifo, off_t end);

  int fd_;
  // A regular file, where a page that failed is cut off again.
  bool regular_;
  // A FIFO, whose reader holds only what it has read.
  bool fifo_;
  // The bytes this job wrote, and how many of them end its last whole page.
  uint64_t written_ = 0;
  uint64_t whole_ = 0;
  // Where the page being written begins in a regular file. The lock makes
  // the file ours, so the offset is known without asking; a signal handler
  // reads it.
  std::atomic<off_t> page_start_;
};

}  // namespace pcl

#endif  // PCL_FILE_DESTINATION_H_
