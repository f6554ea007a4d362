// Feeds arbitrary ZIPs and addresses to compose_postnet_string and checks what
// a framed string must be. The input is the ZIP, a NUL byte and the address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "morvik/compose.h"
#include "testing/fuzz_check.h"

namespace {

using testing_support::check;

bool all_digits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string zip_text = input.substr(0, nul);
  std::string address =
      nul == std::string::npos ? "" : input.substr(nul + 1).c_str();
  std::string cut = zip_text.substr(0, zip_text.find(' '));

  // Room well past what the string may use, so that an overrun shows.
  char framed[64];
  std::memset(framed, '#', sizeof framed);
  int result = compose_postnet_string(zip_text.data(), framed, address.c_str());

  check(std::strcmp(zip_text.c_str(), cut.c_str()) == 0);
  if (cut.size() < 5 || cut.size() > 9) {
    check(result == 1);
    for (char c : framed) check(c == '#');
    return 0;
  }
  check(result == 0);
  size_t n = std::strlen(framed);
  check(n >= 8 && n <= 15);
  for (size_t i = n + 1; i < sizeof framed; ++i) check(framed[i] == '#');
  check(framed[0] == '*' && framed[n - 1] == '*');
  check(std::strncmp(framed + 1, cut.c_str(), cut.size()) == 0);

  if (!all_digits(cut)) return 0;
  // A ZIP of digits gives a one-digit check value that makes the digit sum a
  // multiple of 10, after the delivery-point digits where there are any.
  std::string digits(framed + 1, n - 2);
  check(all_digits(digits));
  int sum = 0;
  for (char c : digits) sum += c - '0';
  check(sum % 10 == 0);
  size_t first = address.find_first_of("0123456789");
  if (cut.size() == 9 && first != std::string::npos) {
    size_t end = address.find_first_not_of("0123456789", first);
    std::string run = address.substr(first, end - first);
    std::string last_two =
        run.size() == 1 ? "0" + run : run.substr(run.size() - 2);
    check(digits.size() == 12 && digits.substr(9, 2) == last_two);
  } else {
    check(digits.size() == cut.size() + 1);
  }
  return 0;
}
