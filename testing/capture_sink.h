// A printer destination for tests and fuzzers that keeps in memory what it is
// handed, beneath the channel's own gathering of pages, so that in-process
// tests run the hand-over code that ships. It can be told to fail.
#ifndef TESTING_CAPTURE_SINK_H_
#define TESTING_CAPTURE_SINK_H_

#include <errno.h>

#include <string>
#include <string_view>

#include "pcl/destination.h"
#include "pcl/printer_channel.h"

namespace testing_support {

class MemoryDestination final : public pcl::Destination {
 public:
  bool take(std::string_view bytes) override {
    ++takes;
    if (fail_from > 0 && takes >= fail_from) return fail_errno(ENOSPC);
    if (!failure().empty()) return false;
    captured.append(bytes);
    return true;
  }
  bool end_job() override { return failure().empty(); }
  // What a page that failed left is taken back, as from a regular file.
  void abandon() override { captured.resize(whole_); }
  void page_taken() override { whole_ = captured.size(); }
  uint64_t bytes_held() override { return captured.size(); }

  // Forgets everything, a failure included.
  void clear() { *this = MemoryDestination(); }

  // The bytes handed over.
  std::string captured;
  // The hand-overs: one a page, or a piece of a page over 1 MiB.
  int takes = 0;
  // When positive, this hand-over and every later one fails.
  int fail_from = 0;

 private:
  size_t whole_ = 0;
};

// Runs `draw` with a fresh MemoryDestination in place of the printer and
// returns the bytes it sent, a page without its end included.
template <typename Draw>
std::string capture(Draw draw) {
  MemoryDestination memory;
  pcl::printer_use(&memory);
  draw();
  pcl::printer_close();
  pcl::printer_use(nullptr);
  return memory.captured;
}

// Counts the occurrences of `needle` in `haystack`.
inline int count(std::string_view haystack, std::string_view needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

}  // namespace testing_support

#endif  // TESTING_CAPTURE_SINK_H_
