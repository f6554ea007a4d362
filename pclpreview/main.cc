// pclpreview draws the pages of a printer stream of these programs as PNG,
// SVG or PDF, so that a page can be seen before it is printed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pcl/page_reader.h"
#include "pcl/program.h"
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

// Reports a wrong command line with the usage line, the first of the usage
// text, on stderr.
int usage_error(const std::string& why) {
  std::string_view usage = INFO.usage;
  usage = usage.substr(0, usage.find('\n') + 1);
  std::fprintf(stderr, "pclpreview: %s\n%.*s", why.c_str(),
               static_cast<int>(usage.size()), usage.data());
  return 1;
}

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
          return usage_error("-r " + std::string(optarg) +
                             ": not a resolution from 1 to 1200");
        break;
      case 't':
        if (!parse_number(optarg, 0, pclpreview::MAX_MARGIN, &options->margin))
          return usage_error("-t " + std::string(optarg) +
                             ": not a margin from 0 to 2550");
        break;
      case ':':
        return usage_error(std::string("-") + static_cast<char>(optopt) +
                           " needs a value");
      default:
        return usage_error(std::string("unknown option -") +
                           static_cast<char>(optopt));
    }
  }
  if (argc - optind > 1) return usage_error("more than one input file");
  if (optind < argc && std::strcmp(argv[optind], "-") != 0)
    options->input = argv[optind];
  if (options->output == nullptr) return usage_error("-o OUTPUT is required");
  return -1;
}

// Reads all of `path`, or standard input when it is null, into `bytes`.
bool read_input(const char* path, std::string* bytes) {
  int fd = path != nullptr ? open(path, O_RDONLY) : 0;
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  int error = errno;
  if (path != nullptr) close(fd);
  errno = error;
  return n == 0;
}

// The output files under construction: each is written to a temporary name
// beside its final one and renamed only once every file is whole, so that a
// failed run leaves no file behind and never touches an old one.
class Outputs {
 public:
  ~Outputs() {
    for (const std::string& temp : temps_) unlink(temp.c_str());
  }

  // Creates the temporary file for `path`. Returns it open for writing, or
  // null with errno set.
  std::FILE* create(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir =
        slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name =
        slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "." + name + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return nullptr;
    temps_.push_back(temp);
    finals_.push_back(path);
    // mkstemp makes the file private; the output gets the mode that any new
    // file of the user gets.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) close(fd);
    return file;
  }

  // Gives every temporary file its final name. Returns false with errno set
  // and `failed` naming the file that could not be renamed.
  bool commit(std::string* failed) {
    for (size_t i = 0; i < temps_.size(); ++i) {
      if (rename(temps_[i].c_str(), finals_[i].c_str()) != 0) {
        *failed = finals_[i];
        temps_.erase(temps_.begin(), temps_.begin() + static_cast<long>(i));
        return false;
      }
    }
    temps_.clear();
    return true;
  }

 private:
  std::vector<std::string> temps_;
  std::vector<std::string> finals_;
};

// Draws `pages` into the files that `output` names. Returns false once the
// failure is reported on stderr.
bool write_outputs(const std::string& output, pclpreview::Format format,
                   const std::vector<pcl::Page>& pages, int dpi, int margin) {
  std::vector<std::string> paths =
      pclpreview::page_paths(output, format, pages.size());
  Outputs outputs;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::FILE* file = outputs.create(paths[i]);
    if (file == nullptr) {
      std::fprintf(stderr, "pclpreview: %s: %s\n", paths[i].c_str(),
                   std::strerror(errno));
      return false;
    }
    errno = 0;
    std::string why =
        pclpreview::write_file(file, format, pages, i, dpi, margin);
    if (std::fclose(file) != 0 && why.empty()) why = std::strerror(errno);
    if (!why.empty()) {
      std::fprintf(stderr, "pclpreview: %s: %s\n", paths[i].c_str(),
                   why.c_str());
      return false;
    }
  }
  std::string failed;
  if (!outputs.commit(&failed)) {
    std::fprintf(stderr, "pclpreview: %s: %s\n", failed.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

int preview(const Options& options) {
  pclpreview::Format format;
  if (!pclpreview::format_of(options.output, &format)) {
    std::fprintf(stderr,
                 "pclpreview: %s: the extension must be .png, .svg or .pdf\n",
                 options.output);
    return 1;
  }
  const char* name =
      options.input != nullptr ? options.input : "standard input";
  std::string stream;
  if (!read_input(options.input, &stream)) {
    std::fprintf(stderr, "pclpreview: %s: %s\n", name, std::strerror(errno));
    return 1;
  }
  pcl::ReadResult read = pcl::read_pages(stream);
  if (read.failed) {
    std::fprintf(stderr, "pclpreview: %s: %s\n", name,
                 pcl::describe(read.error).c_str());
    return 1;
  }
  if (read.pages.empty()) {
    std::fprintf(stderr, "pclpreview: %s: no page to draw\n", name);
    return 1;
  }
  for (size_t i = 0; i < read.pages.size(); ++i) {
    const pcl::Page& page = read.pages[i];
    // Envelopes are fed short edge first and printed across, in landscape.
    if (page.page_size != 0 && page.orientation != 1) {
      std::fprintf(stderr,
                   "pclpreview: %s: page %zu at offset %zu is an envelope "
                   "in orientation %d; only landscape, 1, is drawn\n",
                   name, i + 1, page.offset, page.orientation);
      return 1;
    }
    if (page.page_size == 0 && page.orientation != 0) {
      std::fprintf(stderr,
                   "pclpreview: %s: page %zu at offset %zu has orientation "
                   "%d; only portrait, 0, is drawn\n",
                   name, i + 1, page.offset, page.orientation);
      return 1;
    }
  }
  bool written = write_outputs(options.output, format, read.pages, options.dpi,
                               options.margin);
  return written ? 0 : 1;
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
