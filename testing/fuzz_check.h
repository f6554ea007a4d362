// The assertion of the fuzz targets: a property that does not hold stops the
// fuzzer on the input at hand, which it keeps as a crash to replay.
#ifndef TESTING_FUZZ_CHECK_H_
#define TESTING_FUZZ_CHECK_H_

#include <cstdlib>

namespace testing_support {

inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace testing_support

#endif  // TESTING_FUZZ_CHECK_H_
