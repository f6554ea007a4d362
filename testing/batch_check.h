// Checks for the tests of --batch: the line a batch ends with when its
// printer fails.
#ifndef TESTING_BATCH_CHECK_H_
#define TESTING_BATCH_CHECK_H_

#include <string>

namespace testing_support {

// Reads the one line on stderr of a batch whose printer failed: `head`, then
// " after N pages" (" after 1 page") and the line end. Returns N, or -1 when
// `err` is not that line.
inline long pages_before_failure(const std::string& err,
                                 const std::string& head) {
  std::string start = head + " after ";
  if (!err.starts_with(start)) return -1;
  std::string rest = err.substr(start.size());
  size_t digits = rest.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string::npos) return -1;
  long pages = std::stol(rest.substr(0, digits));
  std::string unit = pages == 1 ? " page\n" : " pages\n";
  return rest.substr(digits) == unit ? pages : -1;
}

}  // namespace testing_support

#endif  // TESTING_BATCH_CHECK_H_
