/*
 * Turns a command line into one of three outcomes, a fixed reply, a batch or an ordinary run, and
 * funnels their exit statuses through one closing check of standard output. start_program only
 * decides and fills a Start; run_program acts on it, so the decision itself prints nothing. Help
 * and usage texts are built from the caller's ProgramInfo, whose fields also switch batch mode and
 * the argument limits on or off.
 */
#include "pcl/program.h"

#include <errno.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "pcl/batch.h"
#include "pcl/printable.h"
#include "pcl/printer_channel.h"
#include "pcl/standard_output.h"

namespace pcl {
namespace {

// Where the pages of a printing program go.
constexpr const char* PRINTER_HELP =
    "\n"
    "Environment:\n"
    "  PCL_PRINTER  where the page goes:\n"
    "    |command   a spooler, run by /bin/sh with the page on its stdin\n"
    "    socket://HOST[:PORT]\n"
    "               a network printer's raw port, 9100 by default\n"
    "    path       a printer device or a file, appended to\n"
    "    unset      the default queue, as '|lp -o raw'\n"
    "  PCL_PRINTER_TIMEOUT  seconds a spooler or a network printer may go\n"
    "                       without progress, 30\n";

std::string help_text(const ProgramInfo& info) {
  std::string text = info.usage;
  if (info.batch_help != nullptr) text += std::string("\n") + info.batch_help;
  text += info.options_anywhere ? "\nOptions:\n"
                                : "\nOptions (as the first argument only):\n";
  text +=
      "  --help     show this text\n"
      "  --version  show the version\n";
  if (info.batch_help != nullptr)
    text += "  --batch [FILE]  one page a line of FILE, or of stdin\n";
  if (info.prints) text += PRINTER_HELP;
  return text + "\nExit status:\n" + info.statuses;
}

}  // namespace

Start start_program(int argc, char** argv, const ProgramInfo& info) {
  printer_set_program(info.name);
  Start start;
  // With no arguments the empty word matches no option, so control falls through to the argument
  // count check.
  const char* first = argc > 1 ? argv[1] : "";
  if (std::strcmp(first, "--version") == 0) {
    start.action = Start::REPLY;
    start.text = std::string(info.name) + " " PCL_VERSION "\n";
  } else if (std::strcmp(first, "--help") == 0) {
    start.action = Start::REPLY;
    start.text = help_text(info);
  } else if (info.batch_help != nullptr && std::strcmp(first, "--batch") == 0) {
    start.action = Start::BATCH;
    // "-" leaves batch_file null, the same as giving no FILE, so both read standard input.
    if (argc > 2 && std::strcmp(argv[2], "-") != 0) start.batch_file = argv[2];
    // "--batch a b" makes argc 4: the BATCH choice already stored is undone and the usage text is
    // the reply.
    if (argc > 3) {
      start.action = Start::REPLY;
      start.text = info.usage;
      start.status = 1;
      start.batch_file = nullptr;
    }
  } else if (argc - 1 < info.needed_arguments ||
             (info.allowed_arguments >= 0 &&
              argc - 1 > info.allowed_arguments)) {
    // A negative allowed_arguments means no upper limit. With 1 needed and 2 allowed, argc 1 and
    // argc 4 both end here, argc 2 and 3 run.
    start.action = Start::REPLY;
    start.text = info.usage;
    start.status = 1;
  }
  return start;
}

int run_program(int argc, char** argv, const ProgramInfo& info, RunOnce run,
                const BatchMode* batch) {
  signal(SIGPIPE, SIG_IGN);
  Start start = start_program(argc, argv, info);
  int status;
  if (start.action == Start::REPLY) {
    std::fputs(start.text.c_str(), stdout);
    status = start.status;
  } else if (start.action == Start::BATCH && batch != nullptr) {
    status = run_batch(info, start.batch_file, *batch);
  } else {
    // Also reached for BATCH when the caller passed no BatchMode; `run` then sees "--batch" in
    // argv.
    status = run(argc, argv);
  }
  return end_program(info, status);
}

int usage_error(const ProgramInfo& info, const std::string& why) {
  std::string_view usage = info.usage;
  // The + 1 keeps the newline: in "usage: x\ny" it is found at 8, so 9 characters stay. The usage
  // text needs a newline, since npos + 1 wraps to 0 and leaves nothing to print.
  usage = usage.substr(0, usage.find('\n') + 1);
  std::fprintf(stderr, "%s: %s\n%.*s", info.name, printable(why).c_str(),
               static_cast<int>(usage.size()), usage.data());
  return 1;
}

int end_program(const ProgramInfo& info, int status) {
  // A stream that was never written holds nothing to lose, so a closed
  // standard output fails the run only when the run had text for it.
  int error = flush_stdout(0);
  // Closing can still report a write error that the flush did not. EBADF is let pass because the
  // flush has already succeeded. Nothing may use stdout after this.
  if (error == 0 && std::fclose(stdout) != 0 && errno != EBADF) error = errno;
  if (error == 0) return status;
  if (status != 255)
    std::fprintf(stderr, "%s: standard output: %s\n", info.name,
                 std::strerror(error));
  return 255;
}

}  // namespace pcl
