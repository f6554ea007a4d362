// The kinds of destination a printer's name can name, PCL_PRINTER's value:
// which kind a name is, and the opening of a destination of that kind. The
// channel opens its destination here and knows no kind beyond.
#ifndef PCL_DESTINATIONS_H_
#define PCL_DESTINATIONS_H_

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

#include "pcl/destination.h"

namespace pcl {

// Opens the destination that `name` (PCL_PRINTER's value) names, taking its
// lock where it has one:
//   |command              a spooler, run by /bin/sh -c
//   socket://HOST[:PORT]  a network printer's raw port; any other name that
//                         begins with a URI scheme (letters, then ':') is
//                         refused, so that a mistyped URI never becomes a
//                         file
//   anything else         a path, opened for appending
// A spooler and a network printer are bounded by PCL_PRINTER_TIMEOUT.
// Returns null with `why` set when it cannot be opened.
std::unique_ptr<Destination> open_destination(std::string_view name,
                                              std::string* why);

// Whether `name` is a path to the regular file that `file` describes, so
// that the pages would go into it.
bool names_file(std::string_view name, const struct stat& file);

}  // namespace pcl

#endif  // PCL_DESTINATIONS_H_
