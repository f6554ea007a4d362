// imb prints the Intelligent Mail barcode of a tracking code and a routing
// code for a mail piece, and echoes its 65 bars as letters.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "imb/encoder.h"
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "pcl/program.h"

namespace {

const pcl::ProgramInfo INFO = {
    "imb",
    "\nUSAGE: imb <20-digit tracking code> [<5, 9 or 11-digit routing code>]\n"
    "\nExample: imb 01234567094987654321 01234567891\n",
    1,
    "  0    page printed; stdout shows the bars, or --help or --version\n"
    "       answered\n"
    "  1    usage text shown, or a tracking or routing code rejected; the\n"
    "       printer is not opened\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed, or standard output could not be written\n",
    "With --batch, each line of FILE (or of standard input) is one mail\n"
    "piece, TRACKING or TRACKING<TAB>ROUTING; all the pages go to the\n"
    "printer as one job, and an invalid line prints nothing:\n"
    "  printf '01234567094987654321\\t01234567891\\n' > list.txt\n"
    "  imb --batch list.txt\n",
    2,
};

// Prints the page of codes that check_imb accepts and echoes the bars.
void draw_piece(std::string_view tracking, std::string_view routing) {
  pcl::page_begin(0);
  std::string bars = encode_imb(tracking, routing);
  draw_imb(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, bars);
  std::puts(bars.c_str());
}

// Splits a list line into its tracking code and its routing code.
std::pair<std::string_view, std::string_view> codes_of(std::string_view line) {
  size_t tab = line.find('\t');
  return {line.substr(0, tab),
          tab == std::string_view::npos ? "" : line.substr(tab + 1)};
}

bool accept_line(std::string_view line, const std::string& where) {
  auto [tracking, routing] = codes_of(line);
  std::string problem = check_imb(tracking, routing);
  if (!problem.empty())
    std::fprintf(stderr, "%s: %s: %s\n", INFO.name, where.c_str(),
                 problem.c_str());
  return problem.empty();
}

void draw_line(std::string_view line) {
  auto [tracking, routing] = codes_of(line);
  draw_piece(tracking, routing);
}

int print_once(int argc, char** argv) {
  const char* tracking = argv[1];
  const char* routing = argc > 2 ? argv[2] : "";
  if (std::string problem = check_imb(tracking, routing); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", INFO.name, problem.c_str());
    return 1;
  }
  if (!pcl::printer_open()) return 255;
  draw_piece(tracking, routing);
  // The page end reports its two bytes, or -1 for a failure anywhere in the
  // run.
  return pcl::finish_page() == 2 ? 0 : 255;
}

const pcl::BatchMode BATCH = {accept_line, draw_line, 0, 1};

}  // namespace

int main(int argc, char** argv) {
  return pcl::run_program(argc, argv, INFO, print_once, &BATCH);
}
