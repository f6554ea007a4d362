// A destination is where the printer channel hands its pages: one class a
// kind of place that PCL_PRINTER can name (a file, device or FIFO; a spooler
// command; a network printer), plus whatever a test puts in their place. The
// channel gathers each page and gives it to the destination whole; the
// destination knows how to take it, how to end the job, and how much of what
// it was given the other side is known to hold.
//
// The destinations are the only code of the printing programs that speaks to
// the platform.
#ifndef PCL_DESTINATION_H_
#define PCL_DESTINATION_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace pcl {

class Destination {
 public:
  virtual ~Destination() = default;

  // Takes all of `bytes`, the whole of a page or a piece of a long one.
  // Returns false once it cannot, with failure() telling why; it takes
  // nothing more after that.
  virtual bool take(std::string_view bytes) = 0;

  // Ends the job once the last page is taken: lets the other side know that
  // no more is coming and waits until it has taken what it was given, within
  // the destination's bounds. Returns false with failure() set.
  virtual bool end_job() = 0;

  // Gives up the job after a failure: nothing more reaches the other side,
  // and, where it can, the destination withdraws the part of a page that it
  // was given after the last call to page_taken().
  virtual void abandon() = 0;

  // Notes that the bytes taken so far end a page, so that abandon() and a
  // signal keep it.
  virtual void page_taken() {}

  // Whether the destination can withdraw the part of a page it was given,
  // as a regular file can be cut back.
  virtual bool withdraws() const { return false; }

  // Withdraws the part of a page taken since the last page_taken(), where
  // withdraws() says it can. It runs in a signal handler, so it makes only
  // async-signal-safe calls.
  virtual void withdraw_in_signal_handler() {}

  // How many of the bytes it was given the other side is known to hold:
  // what a file was written, what a reader took out of a pipe, what a
  // printer's TCP acknowledged.
  virtual uint64_t bytes_held() = 0;

  // The failure line's end for `pages` held whole, as " after 3 pages". A
  // spooler that failed holds nothing for sure, and says what it had read.
  virtual std::string count_text(long pages) const;

  // Why the destination failed, once it has; empty until then.
  const std::string& failure() const { return failure_; }

 protected:
  // Records the first failure, as text or as an errno value. Returns false,
  // for the caller to return.
  bool fail(std::string why);
  bool fail_errno(int error);

 private:
  std::string failure_;
};

// Reads PCL_PRINTER_TIMEOUT, decimal seconds with an optional fraction, into
// milliseconds. Returns false with `why` set when it is malformed or out of
// range.
bool read_timeout(int* timeout_ms, std::string* why);

// Tells when the other side of a pipe or a connection has stopped making
// progress: it is given, now and then, how many bytes are still on their way
// to the other side, and runs out once that number has not fallen for the
// whole timeout. Waits are made in short slices of it, so that a count that
// falls is seen soon.
class ProgressClock {
 public:
  explicit ProgressClock(int timeout_ms);

  // Notes that `unsent` bytes are still on their way. Returns false once
  // the timeout has passed without the number falling.
  bool moving(long unsent);

  // The milliseconds to wait before looking again.
  int slice() const;

 private:
  int timeout_ms_;
  long deadline_ms_;
  long unsent_ = -1;
};

// The monotonic clock in milliseconds.
long now_ms();

// Writes all of `bytes` to `fd`, a descriptor that does not block, adding
// what it writes to `*written`. While the other side cannot take more, it
// waits as long as `unsent(fd)`, the bytes still on their way, keeps falling
// within `timeout_ms`. Returns 0, or the errno of the write that failed,
// ETIMEDOUT for a stretch without progress.
int write_with_progress(int fd, std::string_view bytes, int timeout_ms,
                        long (*unsent)(int fd), uint64_t* written);

}  // namespace pcl

#endif  // PCL_DESTINATION_H_
