// Names from outside the program, such as a file name or PCL_PRINTER, are
// shown in one-line messages on stderr. A name may hold any byte but NUL, so
// before it is shown its control bytes are written as escapes, which keeps
// every message on one line and every terminal in its state.
#ifndef PCL_PRINTABLE_H_
#define PCL_PRINTABLE_H_

#include <string>
#include <string_view>

namespace pcl {

// Returns `name` with each control byte (below 0x20, and 0x7f) written as
// "\xNN" in lower-case hex, and each backslash doubled so that an escape
// cannot be mistaken for the name's own text. Every other byte, UTF-8
// included, is kept as it is.
std::string printable(std::string_view name);

}  // namespace pcl

#endif  // PCL_PRINTABLE_H_
