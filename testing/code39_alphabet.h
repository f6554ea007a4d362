// The characters that have a Code 39 row, spelled out apart from the
// renderer's table so that tests and fuzzers check the table against it.
#ifndef TESTING_CODE39_ALPHABET_H_
#define TESTING_CODE39_ALPHABET_H_

#include <string>

namespace testing_support {

inline const std::string CODE39_ALPHABET =
    "$%*+,-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace testing_support

#endif  // TESTING_CODE39_ALPHABET_H_
