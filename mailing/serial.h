// The serial file: the next serial number of a mailer's tracking codes, in
// decimal, shared by every run that prints for that mailer. A run holds the
// lock of FILE.lock beside it from start to end, so that concurrent runs
// take turns; before a page is handed to the printer the file is advanced
// past the page's serials and made durable, written aside, synced, renamed
// over and the directory synced, so that a run killed at any moment leaves
// the old value or the new one, never a torn or an empty file, and at worst
// skips serials.
#ifndef MAILING_SERIAL_H_
#define MAILING_SERIAL_H_

#include <string>

namespace mailing {

class SerialFile {
 public:
  SerialFile() = default;
  ~SerialFile();
  SerialFile(const SerialFile&) = delete;
  SerialFile& operator=(const SerialFile&) = delete;

  // Opens the serial file at `path` and takes its lock, waiting while
  // another run holds it. With `first` negative the file must exist; with
  // `first` at 0 or above it must not, and is made holding `first`.
  // Returns "", or why the file cannot be used.
  std::string open(const std::string& path, long long first);

  // Reads the next serial of `path` into `next` without taking the lock or
  // making anything, as open would find it. Returns "", or why open would
  // fail.
  static std::string peek(const std::string& path, long long first,
                          long long* next);

  // The next serial not yet issued.
  long long next() const { return next_; }

  // Records durably that the serials before `next` are issued. Returns "",
  // or why the file could not be advanced, which it then holds as before.
  std::string advance(long long next);

 private:
  std::string path_;
  int lock_fd_ = -1;
  long long next_ = 0;
};

}  // namespace mailing

#endif  // MAILING_SERIAL_H_
