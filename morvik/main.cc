// morvik prints the POSTNET barcode of a ZIP code for a mail piece and echoes
// the framed string it printed; with --batch, one a line of a list.
#include <cstdio>
#include <string>
#include <string_view>

#include "morvik/compose.h"
#include "pcl/page_layer.h"
#include "pcl/postnet.h"
#include "pcl/printer_channel.h"
#include "pcl/program.h"

namespace {

const pcl::ProgramInfo INFO = {
    "morvik",
    "\nUSAGE: morvik <zip code string> <street address (enclose in \"'s)\n"
    "\nExample: morvik 987650432 \"4417 Birch Lane\"\n",
    2,
    "  0    --help or --version answered\n"
    "  1    usage text shown, or the list could not be read\n"
    "  2    page printed; stdout shows the framed string, or why the ZIP was\n"
    "       rejected\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed, or standard output could not be written\n",
    "With --batch, each line of FILE (or of standard input) is one mail\n"
    "piece, ZIP<TAB>STREET ADDRESS, or a ZIP alone; all the pages go to the\n"
    "printer as one job:\n"
    "  printf '987650432\\t4417 Birch Lane\\n12345\\n' > list.txt\n"
    "  morvik --batch list.txt\n",
};

// Starts a page, draws the barcode of one mail piece and echoes its framed
// string, or says why it was not drawn. The page is started before the ZIP
// is looked at, so that every piece leaves a whole page, printed or blank.
void draw_piece(char* zip, const char* address) {
  pcl::page_begin(0);
  char framed[FRAMED_SIZE];
  if (compose_postnet_string(zip, framed, address) != 0) {
    std::puts("Invalid ZIP code passed to function");
  } else if (pcl::draw_postnet(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, framed) !=
             0) {
    std::puts("Non-USPS ZIP character in string.");
  } else {
    std::puts(framed);
  }
}

// Draws the page of a list line, ZIP<TAB>STREET ADDRESS or a ZIP alone.
void draw_line(std::string_view line) {
  size_t tab = line.find('\t');
  std::string zip(line.substr(0, tab));
  std::string address(tab == std::string_view::npos ? ""
                                                    : line.substr(tab + 1));
  draw_piece(zip.data(), address.c_str());
}

int print_once(int, char** argv) {
  if (!pcl::printer_open()) return 255;
  draw_piece(argv[1], argv[2]);
  // The status is what the page end reports, 2 for its two bytes; a failed
  // write anywhere in the run makes it -1, which the process sees as 255.
  return pcl::finish_page() & 0xff;
}

const pcl::BatchMode BATCH = {nullptr, draw_line, 2, 2};

}  // namespace

int main(int argc, char** argv) {
  return pcl::run_program(argc, argv, INFO, print_once, &BATCH);
}
