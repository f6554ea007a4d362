// morvik prints the POSTNET barcode of a ZIP code for a mail piece and echoes
// the framed string it printed.
#include <cstdio>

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
    "  1    usage text shown\n"
    "  2    page printed; stdout shows the framed string, or why the ZIP was\n"
    "       rejected\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed, or standard output could not be written\n",
};

}  // namespace

int main(int argc, char** argv) {
  pcl::Start start = pcl::start_program(argc, argv, INFO);
  if (start.action == pcl::Start::REPLY) {
    std::fputs(start.text.c_str(), stdout);
    return pcl::end_program(INFO, start.status);
  }
  if (!pcl::printer_open()) return 255;

  // The page is started before the ZIP is looked at, so that every run that
  // reaches the printer leaves a whole page, printed or blank.
  pcl::page_begin(0);
  char framed[FRAMED_SIZE];
  if (compose_postnet_string(argv[1], framed, argv[2]) != 0) {
    std::puts("Invalid ZIP code passed to function");
  } else if (pcl::draw_postnet(25, 30, framed) != 0) {
    std::puts("Non-USPS ZIP character in string.");
  } else {
    std::puts(framed);
  }

  // The status is what the page end reports, 2 for its two bytes; a failed
  // write anywhere in the run makes it -1, which the process sees as 255.
  return pcl::end_program(INFO, pcl::finish_page() & 0xff);
}
