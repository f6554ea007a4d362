/*
 * Builds the answer to --help or --version as text and prints nothing itself, so an empty result
 * tells the caller to go on with its ordinary run.
 */
#include "pcl/options.h"

#include <cstring>

namespace pcl {

std::string option_reply(int argc, char** argv, const ProgramHelp& help) {
  if (argc < 2) return "";
  // PCL_VERSION must expand to a string literal, since it is joined to its neighbours at compile
  // time.
  if (std::strcmp(argv[1], "--version") == 0)
    return std::string(help.name) + " " PCL_VERSION "\n";
  if (std::strcmp(argv[1], "--help") != 0) return "";
  return std::string(help.usage) +
         "\n"
         "Options (as the first argument only):\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "\n"
         "Environment:\n"
         "  PCL_PRINTER  where the page goes:\n"
         "    |command   a spooler, run by /bin/sh with the page on its stdin\n"
         "    path       a printer device or a file, appended to\n"
         "    unset      the default queue, as '|lp -o raw'\n"
         "\n"
         "Exit status:\n" +
         help.statuses;
}

}  // namespace pcl
