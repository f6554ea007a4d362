#include "morvik/compose.h"

#include <cstdio>
#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the first run of decimal digits in `address` modulo 100, which is
// its last two digits however long it is, or -1 when there is no digit.
int delivery_point(const char* address) {
  while (*address != '\0' && !is_digit(*address)) ++address;
  if (*address == '\0') return -1;
  int value = 0;
  for (; is_digit(*address); ++address)
    value = (value * 10 + *address - '0') % 100;
  return value;
}

}  // namespace

int compose_postnet_string(char* zip, char* framed, const char* address) {
  if (char* space = std::strchr(zip, ' ')) *space = '\0';
  size_t n = std::strlen(zip);
  if (n < 5 || n > 9) return 1;

  char composed[12];
  int point = n == 9 ? delivery_point(address) : -1;
  if (point >= 0) {
    std::snprintf(composed, sizeof composed, "%s%02d", zip, point);
  } else {
    std::snprintf(composed, sizeof composed, "%s", zip);
  }

  // Each character adds its code less that of '0'; the remainder keeps the
  // sign of the sum, so a sum below zero gives a check value of 11 to 19.
  int sum = 0;
  for (const char* c = composed; *c != '\0'; ++c)
    sum += static_cast<unsigned char>(*c) - '0';
  int r = sum % 10;
  int check = r == 0 ? 0 : 10 - r;
  std::snprintf(framed, FRAMED_SIZE, "*%s%d*", composed, check);
  return 0;
}
