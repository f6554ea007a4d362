// pclpreview draws the pages of a printer stream of these programs as PNG,
// SVG or PDF, so that a page can be seen before it is printed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pcl/page_reader.h"
#include "pcl/printable.h"
#include "pcl/program.h"
#include "pclpreview/output_set.h"
#include "pclpreview/preview.h"

namespace {

const pcl::ProgramInfo INFO = {
    "pclpreview",
    "USAGE: pclpreview -o OUTPUT [-r DPI] [-t MARGIN] [FILE]\n"
    "\n"
    "Draws the pages of the PCL stream in FILE, or standard input, on US\n"
    "Letter sheets. The extension of OUTPUT chooses the format: .png (8-bit\n"
    "gray at DPI dots per inch, 300 unless -r says otherwise), .svg or .pdf.\n"
    "A PDF holds every page; several pages as PNG or SVG go to OUTPUT with\n"
    "-1, -2 ... before the extension. -t trims each page to its marks and\n"
    "MARGIN dots (1/300 inch) of paper around them.\n"
    "\n"
    "Example: PCL_PRINTER='|pclpreview -o label.png' morvik 987650432 \"4417 "
    "Birch Lane\"\n"
    "         pclpreview -o labels.pdf labels.pcl\n",
    0,
    "  0    the pages were written, or --help or --version answered\n"
    "  1    usage text shown, or the input could not be read or held bytes\n"
    "       the programs never send, or the output could not be written\n"
    "  255  standard output could not be written\n",
    nullptr,
    -1,
    false,
};

// What the command line asks for.
struct Options {
  const char* output = nullptr;
  int dpi = 300;
  // Negative for the whole sheet.
  int margin = -1;
  const char* input = nullptr;
};

// Reads `text` as a whole number from `low` to `high`.
// Returns false when it is not one.
bool parse_number(const char* text, long low, long high, int* value) {
  char* end;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < low || n > high)
    return false;
  *value = static_cast<int>(n);
  return true;
}

// Reads the options after run_program has answered --help and --version.
// Returns -1 to go on, or the status to end with.
int parse_options(int argc, char** argv, Options* options) {
  opterr = 0;
  int c;
  while ((c = getopt(argc, argv, ":o:r:t:")) != -1) {
    switch (c) {
      case 'o':
        options->output = optarg;
        break;
      case 'r':
        if (!parse_number(optarg, pclpreview::MIN_DPI, pclpreview::MAX_DPI,
                          &options->dpi))
          return pcl::usage_error(INFO,
                                  "-r " + std::string(optarg) +
                                      ": not a resolution from 1 to 1200");
        break;
      case 't':
        if (!parse_number(optarg, 0, pclpreview::MAX_MARGIN, &options->margin))
          return pcl::usage_error(INFO, "-t " + std::string(optarg) +
                                            ": not a margin from 0 to 2550");
        break;
      case ':':
        return pcl::usage_error(
            INFO,
            std::string("-") + static_cast<char>(optopt) + " needs a value");
      default:
        return pcl::usage_error(
            INFO, std::string("unknown option -") + static_cast<char>(optopt));
    }
  }
  if (argc - optind > 1)
    return pcl::usage_error(INFO, "more than one input file");
  if (optind < argc && std::strcmp(argv[optind], "-") != 0)
    options->input = argv[optind];
  if (options->output == nullptr)
    return pcl::usage_error(INFO, "-o OUTPUT is required");
  return -1;
}

// Reports `why` for the file `name` in one line on stderr. Returns 1, the
// status of a failed run.
int fail(const std::string& name, const std::string& why) {
  std::fprintf(stderr, "pclpreview: %s: %s\n", pcl::printable(name).c_str(),
               why.c_str());
  return 1;
}

// The output file being written.
struct Output {
  std::string path;
  int fd = -1;
  std::unique_ptr<pclpreview::PictureFile> picture;
};

// Draws the pages that `reader` reads from `input` into the files that
// `options` names, each as soon as it is read. Returns the status to end
// with.
int draw_pages(pcl::PageReader* reader, const std::string& input,
               pclpreview::Format format, const Options& options) {
  pclpreview::OutputSet outputs;
  Output output;
  // Finishes the output. Returns false once its failure is reported.
  auto finish = [&] {
    std::string why = output.picture->finish();
    output.picture.reset();
    if (!outputs.close(output.fd) && why.empty()) why = std::strerror(errno);
    if (why.empty()) return true;
    fail(output.path, why);
    return false;
  };
  pcl::Page page;
  size_t count = 0;
  while (reader->next(&page)) {
    ++count;
    // Envelopes are fed short edge first and printed across, in landscape.
    if (page.page_size != 0 && page.orientation != 1)
      return fail(input, "page " + std::to_string(count) + " at offset " +
                             std::to_string(page.offset) +
                             " is an envelope in orientation " +
                             std::to_string(page.orientation) +
                             "; only landscape, 1, is drawn");
    if (page.page_size == 0 && page.orientation != 0)
      return fail(input, "page " + std::to_string(count) + " at offset " +
                             std::to_string(page.offset) + " has orientation " +
                             std::to_string(page.orientation) +
                             "; only portrait, 0, is drawn");
    // A PDF takes every page; the other formats take a file a page, which
    // is numbered when the stream holds more than one.
    if (format != pclpreview::Format::PDF || count == 1) {
      bool several = count > 1 || !reader->at_end();
      output.path =
          pclpreview::page_path(options.output, format, count, several);
      output.fd = outputs.create(output.path);
      if (output.fd < 0) return fail(output.path, std::strerror(errno));
      output.picture = std::make_unique<pclpreview::PictureFile>(
          output.fd, format, options.dpi, options.margin);
    }
    bool added = output.picture->add(page);
    // A PDF stays open for the next page, unless its writing failed.
    if (format == pclpreview::Format::PDF && added) continue;
    if (!finish() || !added) return 1;
  }
  if (reader->failed())
    return fail(input, reader->read_errno() != 0
                           ? std::strerror(reader->read_errno())
                           : pcl::describe(reader->error()));
  if (count == 0) return fail(input, "no page to draw");
  if (format == pclpreview::Format::PDF && !finish()) return 1;
  std::string failed;
  if (!outputs.commit(&failed)) return fail(failed, std::strerror(errno));
  return 0;
}

// Ends the run by the signal `sig`, as the signal would have, once the
// hidden files of the run are removed.
void stop(int sig) {
  pclpreview::OutputSet::remove_temporaries();
  signal(sig, SIG_DFL);
  raise(sig);
}

// The signals that stop a run from outside remove its files first. A signal
// that the caller has us ignore, as nohup does, stays ignored.
void stop_cleanly_on_signals() {
  const int signals[] = {SIGHUP, SIGINT, SIGTERM};
  struct sigaction action = {};
  action.sa_handler = stop;
  sigemptyset(&action.sa_mask);
  for (int sig : signals) sigaddset(&action.sa_mask, sig);
  for (int sig : signals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(sig, &action, nullptr);
  }
  // A file size limit fails a write, which is told as any failed write is,
  // instead of ending the run.
  signal(SIGXFSZ, SIG_IGN);
}

int preview(const Options& options) {
  pclpreview::Format format;
  if (!pclpreview::format_of(options.output, &format))
    return fail(options.output, "the extension must be .png, .svg or .pdf");
  std::string input =
      options.input != nullptr ? options.input : "standard input";
  int fd =
      options.input != nullptr ? open(options.input, O_RDONLY | O_CLOEXEC) : 0;
  if (fd < 0) return fail(input, std::strerror(errno));
  stop_cleanly_on_signals();
  pcl::PageReader reader(fd);
  int status = draw_pages(&reader, input, format, options);
  if (options.input != nullptr) close(fd);
  return status;
}

int preview_once(int argc, char** argv) {
  Options options;
  int status = parse_options(argc, argv, &options);
  return status < 0 ? preview(options) : status;
}

}  // namespace

// Fontconfig keeps the configuration it loads for cairo until the process
// ends, which LeakSanitizer reports as leaks in sanitizer builds. These tell
// it to pass over them, and quietly, since stderr is the program's own; the
// other builds never call them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}

int main(int argc, char** argv) {
  return pcl::run_program(argc, argv, INFO, preview_once);
}
