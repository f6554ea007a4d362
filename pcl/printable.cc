/*
 * Builds the escaped copy of a name in one pass over its bytes.
 */
#include "pcl/printable.h"

namespace pcl {

std::string printable(std::string_view name) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  for (char c : name) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would compare as negative and be escaped.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += HEX[byte >> 4];
      shown += HEX[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace pcl
