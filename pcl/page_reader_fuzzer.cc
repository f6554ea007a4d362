// Reads arbitrary bytes as a printer stream and checks what the reader makes
// of them: it never crashes; an error lies within the input, with the
// input's own bytes, and everything before it reads as the same pages; an
// error is at most one sequence long; and
// the pages it accepts, written back as commands, read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "pcl/page_reader.h"
#include "testing/fuzz_check.h"

namespace {

using testing_support::check;

bool in_16_bits(int value) { return value >= -32768 && value <= 32767; }

// Appends a positioning command for (x, y). A negative value moves from the
// cursor, so the cursor goes to the origin's side first. Returns false for a
// place that no command reaches.
bool place(std::string* out, int x, int y) {
  if (!in_16_bits(x) || !in_16_bits(y)) return false;
  char command[64];
  if (x < 0 || y < 0) {
    std::snprintf(command, sizeof command, "\x1b*p%dx%dY", x < 0 ? 0 : x,
                  y < 0 ? 0 : y);
    *out += command;
  }
  std::snprintf(command, sizeof command, "\x1b*p%dx%dY", x, y);
  *out += command;
  return true;
}

// Writes `pages` back as a stream. Returns false for pages whose drawings lie
// where no command reaches.
bool write_pages(const std::vector<pcl::Page>& pages, std::string* out) {
  char command[64];
  for (const pcl::Page& page : pages) {
    std::snprintf(command, sizeof command, "\x1b&l%dO", page.orientation);
    *out += command;
    for (const pcl::Drawing& drawing : page.drawings) {
      if (const auto* rect = std::get_if<pcl::FilledRect>(&drawing)) {
        if (!place(out, rect->x, rect->y)) return false;
        std::snprintf(command, sizeof command, "\x1b*c%da%db%dP", rect->width,
                      rect->height, static_cast<int>(rect->fill));
        *out += command;
      } else {
        const auto& text = std::get<pcl::PlacedText>(drawing);
        if (!place(out, text.x, text.y)) return false;
        *out += text.text;
      }
    }
    if (page.reset)
      *out +=
          "\x1b"
          "E";
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view stream(reinterpret_cast<const char*>(data), size);
  pcl::ReadResult read = pcl::read_pages(stream);

  if (read.failed) {
    const pcl::ReadError& error = read.error;
    check(error.offset < size && !error.bytes.empty());
    check(stream.substr(error.offset).starts_with(error.bytes));
    check(error.bytes.size() <= pcl::LONGEST_SEQUENCE);
    check(pcl::describe(error).starts_with(
        "offset " + std::to_string(error.offset) + ": unknown bytes \""));
    // The bytes before the error read as the same whole pages, and perhaps
    // the page that the error cut short.
    pcl::ReadResult before = pcl::read_pages(stream.substr(0, error.offset));
    check(!before.failed && before.pages.size() >= read.pages.size() &&
          before.pages.size() <= read.pages.size() + 1);
    for (size_t i = 0; i < read.pages.size(); ++i)
      check(before.pages[i] == read.pages[i] && read.pages[i].reset);
    return 0;
  }

  check(read.pages.empty() == (size == 0));
  for (size_t i = 0; i < read.pages.size(); ++i) {
    check(read.pages[i].reset || i + 1 == read.pages.size());
    check(read.pages[i].offset < size);
  }
  std::string again;
  if (!write_pages(read.pages, &again)) return 0;
  pcl::ReadResult back = pcl::read_pages(again);
  check(!back.failed && back.pages.size() == read.pages.size());
  for (size_t i = 0; i < back.pages.size(); ++i) {
    check(back.pages[i].orientation == read.pages[i].orientation);
    check(back.pages[i].drawings == read.pages[i].drawings);
    check(back.pages[i].reset == read.pages[i].reset);
  }
  return 0;
}
