// VORKEL prints the Code 39 barcode of the text given on its command line;
// with --batch, one a line of a list.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "code39/code39.h"
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "pcl/program.h"

namespace {

const pcl::ProgramInfo INFO = {
    "VORKEL",
    "USAGE: VORKEL <code string>\n",
    1,
    "  0    --help or --version answered\n"
    "  1    usage text shown, a character without a Code 39 pattern, a\n"
    "       string too long for the page, or the list could not be read\n"
    "  2    page printed\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed, or standard output could not be written\n",
    "With --batch, each line of FILE (or of standard input) is one code\n"
    "string; all the pages go to the printer as one job, and a line with a\n"
    "character outside the table prints nothing:\n"
    "  printf '*HELLO-42*\\n*LOT-7*\\n' > list.txt\n"
    "  VORKEL --batch list.txt\n",
};

const char* const REJECTED = "Non-Vorkel character in string.";

// The most characters that fit across the page from the barcode's cell; the
// bars of a longer text would run past the page's right edge, where the
// printer clips them and nothing can read the label.
const size_t MAX_LENGTH =
    static_cast<size_t>(code39_max_length(pcl::BARCODE_COLUMN));

// A line is checked before it is drawn, so that a rejected one leaves no
// part of a page between the pages of the others.
bool accept_line(std::string_view line, const std::string& where) {
  if (line.size() > MAX_LENGTH) {
    std::fprintf(stderr,
                 "%s: %s: string too long: at most %zu characters fit\n",
                 INFO.name, where.c_str(), MAX_LENGTH);
    return false;
  }
  if (code39_drawable(line)) return true;
  std::puts(REJECTED);
  return false;
}

void draw_line(std::string_view line) {
  pcl::page_begin(0);
  draw_code39(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, std::string(line).c_str());
}

int print_once(int, char** argv) {
  // A text too long for the page is refused before the printer is opened.
  if (std::strlen(argv[1]) > MAX_LENGTH) {
    std::printf("String too long: at most %zu characters fit.\n", MAX_LENGTH);
    return 1;
  }
  if (!pcl::printer_open()) return 255;
  pcl::page_begin(0);
  if (draw_code39(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, argv[1]) != 0) {
    // The bars already sent stay on the printer and no reset follows them.
    // A printer that failed outranks the rejection.
    std::puts(REJECTED);
    return pcl::printer_close() == 0 ? 1 : 255;
  }
  return pcl::finish_page() & 0xff;
}

const pcl::BatchMode BATCH = {accept_line, draw_line, 2, 1};

}  // namespace

int main(int argc, char** argv) {
  return pcl::run_program(argc, argv, INFO, print_once, &BATCH);
}
