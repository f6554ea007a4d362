/*
 * Turns a printer's name into an open destination. A leading '|' is tested first, then a URI
 * scheme, and the name is taken as a path only when neither fits. names_file repeats both tests,
 * so the two functions must keep agreeing on what a path is.
 */
#include "pcl/destinations.h"

#include <sys/stat.h>

#include <algorithm>

#include "pcl/file_destination.h"
#include "pcl/socket_destination.h"
#include "pcl/spooler_destination.h"

namespace pcl {
namespace {

// Returns the length of the URI scheme that begins `name`, letters followed
// by ':', or 0 when it has none.
size_t scheme_length(std::string_view name) {
  size_t n = 0;
  while (n < name.size() && ((name[n] >= 'a' && name[n] <= 'z') ||
                             (name[n] >= 'A' && name[n] <= 'Z')))
    ++n;
  return n > 0 && n < name.size() && name[n] == ':' ? n : 0;
}

// Setting bit 0x20 folds ASCII case, 'S' (0x53) to 's' (0x73). It would also equate '[' with '{',
// so `a` and `b` must hold letters only, as scheme_length ensures.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

}  // namespace

std::unique_ptr<Destination> open_destination(std::string_view name,
                                              std::string* why) {
  if (name.starts_with("|"))
    return SpoolerDestination::start(name.substr(1), why);
  if (size_t n = scheme_length(name); n > 0) {
    // Scheme names are case-insensitive, as in every URI.
    if (same_letters(name.substr(0, n), "socket") &&
        name.substr(n).starts_with("://"))
      return SocketDestination::connect(name, why);
    *why =
        "unsupported printer URI; use socket://HOST[:PORT], |COMMAND, or ./" +
        std::string(name.substr(0, n)) + ":... for a file";
    return nullptr;
  }
  return FileDestination::open(std::string(name), why);
}

bool names_file(std::string_view name, const struct stat& file) {
  if (name.starts_with("|") || scheme_length(name) > 0) return false;
  struct stat st;
  // Device and inode together identify a file, so a link or another spelling of its path matches
  // too.
  return stat(std::string(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

}  // namespace pcl
