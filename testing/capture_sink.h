// A printer sink for tests and fuzzers: it keeps every byte the channel is
// given, and can be told to fail its writes.
#ifndef TESTING_CAPTURE_SINK_H_
#define TESTING_CAPTURE_SINK_H_

#include <errno.h>

#include <string>
#include <string_view>

#include "pcl/printer_channel.h"

namespace testing_support {

class CaptureSink final : public pcl::PrinterSink {
 public:
  bool write(std::string_view bytes) override {
    ++writes;
    if (fail_from > 0 && writes >= fail_from) {
      errno = ENOSPC;
      return false;
    }
    captured.append(bytes);
    return true;
  }

  std::string captured;
  int writes = 0;
  // When positive, this write and every later one fails.
  int fail_from = 0;
};

// Runs `draw` with a fresh CaptureSink in place of the printer and returns
// the bytes it sent.
template <typename Draw>
std::string capture(Draw draw) {
  CaptureSink sink;
  pcl::printer_set_sink(&sink);
  draw();
  pcl::printer_close();
  pcl::printer_set_sink(nullptr);
  return sink.captured;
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
