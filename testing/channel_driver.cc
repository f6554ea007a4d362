// A printing program for the channel's own tests: it prints pages of a chosen
// size through the page layer and the channel, as the real programs do, so
// that the channel can be tried against real destinations without them.
//
// channel_driver SIZE [PAGES [unended|slow]]
//
// Each page is SIZE bytes: the page start, text that names the page by a
// letter ('a' for the first, then 'b', ...) in commands of up to 100 bytes,
// and the page end. With "unended" the last page has no page end, as after
// a rejected text; with "slow" the driver pauses for 2 ms after every MiB of
// text, so that a signal can come between the pieces of a long page. The
// status is what a printing program's is: 2, or 255.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  long size = std::atol(argv[1]);
  long pages = argc > 2 ? std::atol(argv[2]) : 1;
  bool unended = argc > 3 && std::strcmp(argv[3], "unended") == 0;
  bool slow = argc > 3 && std::strcmp(argv[3], "slow") == 0;
  pcl::printer_set_program("channel_driver");
  pcl::printer_count_pages(pages > 1);
  if (!pcl::printer_open()) return 255;
  int status = 2;
  for (long page = 0; page < pages && status == 2; ++page) {
    pcl::page_begin(0);
    // The page start and end take 24 of the page's bytes.
    std::string text(100, static_cast<char>('a' + page % 26));
    for (long left = size - 24; left > 0; left -= 100) {
      pcl::print_text(std::string_view(text).substr(0, std::min(left, 100L)));
      if (slow && (size - 24 - left) % (1 << 20) < 100) usleep(2000);
    }
    if (unended && page == pages - 1) break;
    status = pcl::page_end() == 2 ? 2 : 255;
  }
  return pcl::printer_close() == 0 ? status : 255;
}
