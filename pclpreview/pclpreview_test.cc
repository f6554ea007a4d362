// Runs the built pclpreview on the pages of the built programs and on random
// pages, and checks what it draws against the test raster, against a second
// reader of each vector format and against a barcode decoder.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcl/page_layer.h"
#include "testing/capture_sink.h"
#include "testing/options_check.h"
#include "testing/png_image.h"
#include "testing/raster.h"
#include "testing/run_program.h"

namespace {

using testing_support::Bar;
using testing_support::Raster;
using testing_support::read_file;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::run_tool;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// Where PCL's origin lies on the sheet, in dots.
constexpr int SHIFT_X = 75;
constexpr int SHIFT_Y = 150;
constexpr int SHEET_WIDTH = 2550;
constexpr int SHEET_HEIGHT = 3300;
// A printer puts ink only on the logical page: from PCL's x = 0 to 2400.
constexpr int LOGICAL_PAGE_WIDTH = 2400;

using Image = testing_support::PngImage;

// Loads a PNG, failing the test when it cannot be read.
Image load_png(const std::string& path) {
  try {
    return testing_support::load_png_image(path);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
    return Image();
  }
}

// The bars of `image` within an area given in PCL dots, found as the raster
// finds its own, and given back in PCL dots.
std::vector<Bar> image_bars(const Image& image, int left, int top, int right,
                            int bottom) {
  return testing_support::find_bars(
      left, top, right, bottom,
      [&](int x, int y) { return image.ink(x + SHIFT_X, y + SHIFT_Y); });
}

// An area of a page that holds bars and nothing else, in PCL dots.
struct Band {
  int left, top, right, bottom;
};

// The raster's bars in `band`, cut to its columns.
std::vector<Bar> raster_bars(const Raster& raster, const Band& band) {
  std::vector<Bar> bars;
  for (const Bar& bar : raster.bars(band.top, band.bottom))
    if (bar.x >= band.left && bar.x < band.right) bars.push_back(bar);
  return bars;
}

// Expects `image`, drawn by another reader of a vector format, to hold the
// raster's bars in each band with every edge within a dot.
void expect_same_bars(const Image& image, const Raster& raster,
                      const std::vector<Band>& bands) {
  ASSERT_EQ(SHEET_WIDTH, image.width);
  ASSERT_EQ(SHEET_HEIGHT, image.height);
  for (const Band& band : bands) {
    SCOPED_TRACE("band at y " + std::to_string(band.top));
    std::vector<Bar> want = raster_bars(raster, band);
    std::vector<Bar> got =
        image_bars(image, band.left, band.top, band.right, band.bottom);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("bar " + std::to_string(i));
      EXPECT_NEAR(want[i].x, got[i].x, 1);
      EXPECT_NEAR(want[i].x + want[i].width, got[i].x + got[i].width, 1);
      EXPECT_NEAR(want[i].top, got[i].top, 1);
      EXPECT_NEAR(want[i].top + want[i].height, got[i].top + got[i].height, 1);
    }
  }
}

// Expects the PNG at 300 dpi to hold ink exactly where the raster does
// within the logical page, shifted to the sheet, everywhere but in the
// labels' cells, which must hold some ink of their glyphs.
void expect_pixel_truth(const Image& image, const Raster& raster) {
  ASSERT_EQ(SHEET_WIDTH, image.width);
  ASSERT_EQ(SHEET_HEIGHT, image.height);
  std::vector<uint8_t> in_label(image.gray.size(), 0);
  for (const auto& label : raster.labels()) {
    SCOPED_TRACE(label.text);
    int ink = 0;
    int right = label.x + 30 * static_cast<int>(label.text.size());
    // A cell of 12-point text: capitals rise 35 dots above the baseline.
    for (int y = label.y - 50; y < label.y + 15; ++y) {
      for (int x = label.x; x < right; ++x) {
        int sx = x + SHIFT_X, sy = y + SHIFT_Y;
        if (sx < 0 || sx >= image.width || sy < 0 || sy >= image.height)
          continue;
        in_label[static_cast<size_t>(sy) * image.width + sx] = 1;
        ink += image.ink(sx, sy);
      }
    }
    EXPECT_GT(ink, 20 * static_cast<int>(label.text.size()));
  }
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (in_label[static_cast<size_t>(y) * image.width + x]) continue;
      bool printed = x - SHIFT_X < LOGICAL_PAGE_WIDTH &&
                     raster.black(x - SHIFT_X, y - SHIFT_Y);
      if (image.ink(x, y) != printed && ++wrong <= 5)
        ADD_FAILURE() << "sheet dot (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(0, wrong);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string repeat(const std::string& s, int times) {
  std::string out;
  while (times-- > 0) out += s;
  return out;
}

// The names in `dir`, hidden ones included.
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

RunResult preview(const std::vector<std::string>& args) {
  return run_tool(PCLPREVIEW_PATH, args);
}

// Page `page` of the PNG, SVG or PDF at `path`, drawn at 300 dpi by the
// second reader of its format.
Image picture(const std::string& path, int page = 1) {
  std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "png") return load_png(path);
  std::string png = path + ".drawn";
  RunResult drawn =
      ext == "svg"
          ? run_tool(RSVG_CONVERT,
                     {"-d", "300", "-p", "300", "-f", "png", "-o", png, path})
          : run_tool(PDFTOPPM,
                     {"-r", "300", "-gray", "-png", "-f", std::to_string(page),
                      "-l", std::to_string(page), "-singlefile", path, png});
  EXPECT_EQ(0, drawn.status) << drawn.err;
  return load_png(ext == "svg" ? png : png + ".png");
}

// A page of one of the programs, and where its bars are.
struct ProgramPage {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int status;
  std::vector<Band> bands;
};

std::vector<Band> symchart_bands() {
  std::vector<Band> bands;
  for (int line = 0; line < 12; ++line)
    bands.push_back({360, 290 + 100 * line, 600, 350 + 100 * line});
  return bands;
}

const std::vector<ProgramPage>& program_pages() {
  static const std::vector<ProgramPage> pages = {
      {"morvik",
       MORVIK_PATH,
       {"987650432", "4417 Birch Lane"},
       2,
       {{700, 1450, 2400, 1600}}},
      {"VORKEL", VORKEL_PATH, {"*HELLO-42*"}, 2, {{700, 1450, 2400, 1750}}},
      // A rejected text leaves the bars before it and no reset.
      {"VORKEL rejected", VORKEL_PATH, {"*AB@*"}, 1, {{700, 1450, 2400, 1750}}},
      {"symchart", SYMCHART_PATH, {}, 2, symchart_bands()},
      {"imb",
       IMB_PATH,
       {"01234567094987654321", "01234567891"},
       0,
       {{700, 1450, 2400, 1600}}},
  };
  return pages;
}

std::string print(const ProgramPage& page) {
  RunResult r = run_to_file(page.program, page.args);
  EXPECT_EQ(page.status, r.status) << r.err;
  return r.printer;
}

TEST(PreviewTest, HelpAndVersion) {
  // A wrong command line is told on stderr; BadCommandLines tries those.
  testing_support::expect_usage_help_and_version(
      PCLPREVIEW_PATH, "pclpreview", "USAGE: pclpreview -o OUTPUT", {});
}

TEST(PreviewTest, PngHasTheRastersInk) {
  TempDir dir;
  for (const ProgramPage& page : program_pages()) {
    SCOPED_TRACE(page.name);
    std::string stream = print(page);
    write_bytes(dir.path() + "/in.pcl", stream);
    std::string png = dir.path() + "/page.png";
    RunResult r = preview({"-o", png, dir.path() + "/in.pcl"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("", r.out);
    // The header's bit depth and colour type: 8-bit gray.
    std::string header = read_file(png).substr(0, 26);
    ASSERT_EQ(26u, header.size());
    EXPECT_EQ(8, header[24]);
    EXPECT_EQ(0, header[25]);
    expect_pixel_truth(load_png(png), Raster(stream));
  }
}

// Random rectangles of both fills, several pages to a stream: each page goes
// to a file of its own, numbered, and each holds its own page's ink.
TEST(PreviewTest, RandomPagesGoToNumberedPngs) {
  std::mt19937 random(825);
  std::uniform_int_distribution<int> x(0, 2474), y(0, 3149), size(1, 300);
  const int PAGES = 3;
  std::vector<std::string> pages;
  for (int p = 0; p < PAGES; ++p) {
    pages.push_back(testing_support::capture([&] {
      pcl::page_begin(0);
      for (int i = 0; i < 60; ++i)
        pcl::fill_rect(
            static_cast<int16_t>(x(random)), static_cast<int16_t>(y(random)),
            static_cast<int16_t>(size(random)),
            static_cast<int16_t>(size(random)),
            random() % 3 ? pcl::FillKind::BLACK : pcl::FillKind::ERASE);
      pcl::page_end();
    }));
  }
  TempDir dir;
  std::string queue;
  for (const std::string& page : pages) queue += page;
  write_bytes(dir.path() + "/queue.pcl", queue);
  RunResult r =
      preview({dir.path() + "/queue.pcl", "-o", dir.path() + "/out.png"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::set<std::string>{"queue.pcl", "out-1.png", "out-2.png",
                                   "out-3.png"}),
            files_in(dir.path()));
  for (int p = 0; p < PAGES; ++p) {
    SCOPED_TRACE(p);
    expect_pixel_truth(
        load_png(dir.path() + "/out-" + std::to_string(p + 1) + ".png"),
        Raster(pages[p]));
  }
}

TEST(PreviewTest, SvgReadsAsTheSameBars) {
  TempDir dir;
  for (const ProgramPage& page : program_pages()) {
    SCOPED_TRACE(page.name);
    std::string stream = print(page);
    write_bytes(dir.path() + "/in.pcl", stream);
    std::string svg = dir.path() + "/page.svg";
    RunResult r = preview({"-o", svg, dir.path() + "/in.pcl"});
    ASSERT_EQ(0, r.status) << r.err;
    expect_same_bars(picture(svg), Raster(stream), page.bands);
  }
}

TEST(PreviewTest, PdfHoldsEveryPageWithTheSameBars) {
  // The rejected page goes last: it has no reset, so a page after it would
  // be drawn on the same sheet, as a printer would.
  std::vector<const ProgramPage*> order;
  for (const ProgramPage& page : program_pages())
    if (page.status != 1) order.push_back(&page);
  for (const ProgramPage& page : program_pages())
    if (page.status == 1) order.push_back(&page);
  TempDir dir;
  std::string queue;
  std::vector<std::string> streams;
  for (const ProgramPage* page : order) {
    streams.push_back(print(*page));
    queue += streams.back();
  }
  write_bytes(dir.path() + "/queue.pcl", queue);
  std::string pdf = dir.path() + "/labels.pdf";
  RunResult r = preview({"-o", pdf, dir.path() + "/queue.pcl"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ((std::set<std::string>{"queue.pcl", "labels.pdf"}),
            files_in(dir.path()));

  RunResult info = run_tool(PDFINFO, {pdf});
  ASSERT_EQ(0, info.status) << info.err;
  size_t pages_line = info.out.find("\nPages:");
  ASSERT_NE(std::string::npos, pages_line) << info.out;
  EXPECT_EQ(streams.size(), std::stoul(info.out.substr(pages_line + 7)));
  EXPECT_NE(std::string::npos, info.out.find("612 x 792 pts")) << info.out;

  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(order[i]->name);
    expect_same_bars(picture(pdf, static_cast<int>(i + 1)), Raster(streams[i]),
                     order[i]->bands);
  }
}

TEST(PreviewTest, Code39PagesScan) {
  TempDir dir;
  for (const char* text : {"HELLO-42", "A", "0123456789", "$%+-./Z"}) {
    SCOPED_TRACE(text);
    std::string framed = std::string("*").append(text).append("*");
    RunResult printed = run_to_file(VORKEL_PATH, {framed});
    ASSERT_EQ(2, printed.status);
    write_bytes(dir.path() + "/in.pcl", printed.printer);
    std::string png = dir.path() + "/label.png";
    ASSERT_EQ(0, preview({"-o", png, dir.path() + "/in.pcl"}).status);
    RunResult scanned =
        run_tool(ZBARIMG, {"--raw", "-q", "-Sdisable", "-Scode39.enable", png});
    EXPECT_EQ(0, scanned.status) << scanned.err;
    EXPECT_EQ(std::string(text) + "\n", scanned.out);
  }
}

// The usage example: pclpreview as the spooler of a printing program.
TEST(PreviewTest, WorksAsTheSpooler) {
  TempDir dir;
  std::string png = dir.path() + "/label.png";
  std::string printer = std::string("|") + PCLPREVIEW_PATH + " -o " + png;
  RunResult r =
      run(MORVIK_PATH, {"987650432", "4417 Birch Lane"}, printer.c_str());
  ASSERT_EQ(2, r.status) << r.err;
  EXPECT_EQ("", r.err);
  Image image = load_png(png);
  expect_pixel_truth(image, Raster(print(program_pages()[0])));
  // The first bar lands where a printer puts it.
  EXPECT_TRUE(image.ink(825, 1650));
  EXPECT_FALSE(image.ink(824, 1650));
  EXPECT_FALSE(image.ink(825, 1649));
}

TEST(PreviewTest, ResolutionScalesTheSheet) {
  TempDir dir;
  std::string in = dir.path() + "/in.pcl";
  write_bytes(in, print(program_pages()[0]));
  struct Case {
    const char* dpi;
    int width, height;
  } cases[] = {{"150", 1275, 1650}, {"75", 638, 825}, {"600", 5100, 6600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    std::string png = dir.path() + "/label.png";
    ASSERT_EQ(0, preview({"-r", c.dpi, "-o", png, in}).status);
    Image image = load_png(png);
    EXPECT_EQ(c.width, image.width);
    EXPECT_EQ(c.height, image.height);
    // The middle of the first bar, a tall frame bar at (750, 1500).
    double scale = std::stod(c.dpi) / 300;
    EXPECT_TRUE(image.ink(static_cast<int>((825 + 2) * scale),
                          static_cast<int>((1650 + 18) * scale)));
    EXPECT_FALSE(image.ink(static_cast<int>((825 - 5) * scale),
                           static_cast<int>((1650 + 18) * scale)));
  }
}

// Trimming keeps the marks and the margin around them: morvik's 62 bars
// cover the dots from (750, 1500) up to (1609, 1536), in PCL dots.
TEST(PreviewTest, TrimKeepsTheMarksAndTheMargin) {
  TempDir dir;
  std::string in = dir.path() + "/in.pcl";
  std::string stream = print(program_pages()[0]);
  write_bytes(in, stream);
  const int MARGIN = 30, WIDTH = 859 + 2 * MARGIN, HEIGHT = 36 + 2 * MARGIN;
  std::string png = dir.path() + "/label.png";
  ASSERT_EQ(0, preview({"-t", "30", "-o", png, in}).status);
  Image image = load_png(png);
  ASSERT_EQ(WIDTH, image.width);
  ASSERT_EQ(HEIGHT, image.height);
  Raster raster(stream);
  int wrong = 0;
  for (int y = 0; y < HEIGHT; ++y)
    for (int x = 0; x < WIDTH; ++x)
      wrong +=
          image.ink(x, y) != raster.black(x + 750 - MARGIN, y + 1500 - MARGIN);
  EXPECT_EQ(0, wrong);

  std::string pdf = dir.path() + "/label.pdf";
  ASSERT_EQ(0, preview({"-t", "30", "-o", pdf, in}).status);
  RunResult info = run_tool(PDFINFO, {pdf});
  // 919 by 96 dots in points, at 72 points to 300 dots.
  EXPECT_NE(std::string::npos, info.out.find("220.56 x 23.04 pts")) << info.out;
}

// A printer prints the logical page only: nothing left of PCL's x = 0, a
// quarter inch into the sheet, nor right of x = 2400, and down the whole
// sheet. Marks are cut where they cross it, glyphs included, in every
// format; a cursor far off the sheet draws nothing.
TEST(PreviewTest, MarksAreCutWhereAPrinterCutsThem) {
  std::string far_off;
  for (int i = 0; i < 600; ++i) far_off += "\x1b*p-32768x-32768Y";
  std::string stream =
      "\x1b*p0x0Y\x1b*p-100x-200Y\x1b*c300a400b0P"
      "\x1b*p2000x3000Y\x1b*c32767a32767b0P"
      "\x1b*p2390x1000Y\x1b*c100a20b0P"
      "\x1b*p2340x1200YWWWW" +
      far_off +
      "\x1b*c32767a32767b0PFAR OFF\x1b"
      "E";
  TempDir dir;
  write_bytes(dir.path() + "/in.pcl", stream);
  for (const char* ext : {"png", "svg", "pdf"}) {
    SCOPED_TRACE(ext);
    std::string out = dir.path() + "/page." + ext;
    RunResult r = preview({"-o", out, dir.path() + "/in.pcl"});
    ASSERT_EQ(0, r.status) << r.err;
    Image image = picture(out);
    ASSERT_EQ(SHEET_WIDTH, image.width);
    int wrong = 0, text_ink = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        bool corner = x >= 75 && x < 275 && y < 350;
        bool far_corner = x >= 2075 && x < 2475 && y >= 3150;
        bool edge_bar = x >= 2465 && x < 2475 && y >= 1150 && y < 1170;
        // The text's cells: two characters of four are printed.
        bool text = x >= 2415 && y > 1300 && y < 1365;
        if (text) {
          text_ink += image.ink(x, y);
          wrong += x >= 2475 && image.ink(x, y);
        } else {
          wrong += image.ink(x, y) != (corner || far_corner || edge_bar);
        }
      }
    }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(text_ink, 100);
  }
}

// Trimming keeps what is printed: a mark that crosses the logical page's
// edge by the part within it, and a page whose marks all lie off it shows
// the whole sheet, as a page without marks does.
TEST(PreviewTest, TrimKeepsWhatIsPrinted) {
  struct Case {
    const char* name;
    std::string stream;
    int width, height;
  } cases[] = {
      {"a bar across the right edge", "\x1b*p2390x1000Y\x1b*c100a20b0P", 30,
       40},
      {"text across the right edge", "\x1b*p2340x1200YWWWW", 80, 83},
      {"a bar left of the origin",
       "\x1b*p100x100Y\x1b*p-200x100Y\x1b*c100a20b0P", SHEET_WIDTH,
       SHEET_HEIGHT},
      {"a bar right of the edge", "\x1b*p2400x100Y\x1b*c100a20b0P", SHEET_WIDTH,
       SHEET_HEIGHT},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.path() + "/in.pcl", c.stream);
    std::string png = dir.path() + "/page.png";
    RunResult r = preview({"-t", "10", "-o", png, dir.path() + "/in.pcl"});
    ASSERT_EQ(0, r.status) << r.err;
    Image image = load_png(png);
    EXPECT_EQ(c.width, image.width);
    EXPECT_EQ(c.height, image.height);
  }
}

// Streams that must not be drawn: one line on stderr, status 1, and the
// output directory as it was, an old file of the same name untouched.
TEST(PreviewTest, BadInputsLeaveNoOutput) {
  const std::string page = print(program_pages()[0]);
  const std::string begin = "\x1b&l0O\x1b(s0p10h12v0s0b3T";
  struct Case {
    const char* name;
    std::string stream;
    std::string message;
  } cases[] = {
      {"a job command after a page", page + "\x1b%-12345X",
       "offset " + std::to_string(page.size()) +
           ": unknown bytes \"\\x1b%-12345X\""},
      {"a truncated fill", begin + "\x1b*c5a",
       "offset 22: unknown bytes \"\\x1b*c5a\""},
      {"a fill pattern",
       begin + "\x1b*c5a5b2P\x1b"
               "E",
       "offset 22: unknown bytes \"\\x1b*c5a5b2P\""},
      {"a stray byte",
       begin + "0=\r\n\x1b"
               "E",
       "offset 24: unknown bytes \"\\x0d\""},
      {"a DEL on page 5 of 10",
       repeat(page, 4) + begin + "AB\x7f" + repeat(page, 5),
       "offset " + std::to_string(4 * page.size() + begin.size() + 2) +
           ": unknown bytes \"\\x7f\""},
      {"an empty input", "", "no page to draw"},
      {"a landscape page",
       page + "\x1b&l1O\x1b"
              "E",
       "page 2 at offset " + std::to_string(page.size()) +
           " has orientation 1; only portrait, 0, is drawn"},
  };
  for (const char* ext : {"png", "svg", "pdf"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ext) + ": " + c.name);
      TempDir dir;
      std::string in = dir.path() + "/in.pcl";
      write_bytes(in, c.stream);
      std::string out = dir.path() + "/label." + ext;
      std::string first = dir.path() + "/label-1." + ext;
      write_bytes(out, "old");
      write_bytes(first, "old");
      RunResult r = preview({"-o", out, in});
      EXPECT_EQ(1, r.status);
      EXPECT_EQ("pclpreview: " + in + ": " + c.message + "\n", r.err);
      EXPECT_EQ((std::set<std::string>{"in.pcl", std::string("label.") + ext,
                                       std::string("label-1.") + ext}),
                files_in(dir.path()));
      EXPECT_EQ("old", read_file(out));
      EXPECT_EQ("old", read_file(first));
    }
  }
}

// The files of a run take their final names together, once all are whole,
// replacing old files of those names; when one cannot, the run leaves no
// file behind and the old files as they were.
TEST(PreviewTest, OutputsAppearTogetherOrNotAtAll) {
  const std::string page = print(program_pages()[0]);
  // Names of as many bytes as a directory entry holds, and one more.
  const std::string longest(251, 'n'), nine(249, 'n');
  struct Case {
    const char* name;
    int pages;
    std::string output;
    // Files there before the run, holding "old", and directories.
    std::vector<std::string> old, directories;
    // What a run that works writes.
    std::vector<std::string> made;
    // The name that fails, and why, for a run that fails.
    std::string failed, why;
  } cases[] = {
      {"old files replaced",
       3,
       "out.png",
       {"out-1.png", "out-3.png"},
       {},
       {"out-1.png", "out-2.png", "out-3.png"},
       "",
       ""},
      {"a directory named as page 2",
       3,
       "out.png",
       {"out-1.png"},
       {"out-2.png"},
       {},
       "out-2.png",
       "Is a directory"},
      {"a directory named as the PDF",
       3,
       "out.pdf",
       {},
       {"out.pdf"},
       {},
       "out.pdf",
       "Is a directory"},
      {"a name as long as a directory takes",
       1,
       longest + ".pdf",
       {},
       {},
       {longest + ".pdf"},
       "",
       ""},
      {"the name of page 10 one byte too long",
       10,
       nine + ".png",
       {nine + "-1.png"},
       {},
       {},
       nine + "-10.png",
       "File name too long"},
      {"a name one byte too long",
       1,
       longest + "n.svg",
       {},
       {},
       {},
       longest + "n.svg",
       "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string in = dir.path() + "/in.pcl";
    write_bytes(in, repeat(page, c.pages));
    std::set<std::string> want = {"in.pcl"};
    for (const std::string& name : c.old) {
      write_bytes(dir.path() + "/" + name, "old");
      want.insert(name);
    }
    for (const std::string& name : c.directories) {
      std::filesystem::create_directory(dir.path() + "/" + name);
      want.insert(name);
    }
    RunResult r = preview({"-o", dir.path() + "/" + c.output, in});
    if (c.failed.empty()) {
      ASSERT_EQ(0, r.status) << r.err;
      EXPECT_EQ("", r.err);
      want.insert(c.made.begin(), c.made.end());
    } else {
      EXPECT_EQ(1, r.status);
      EXPECT_EQ(
          "pclpreview: " + dir.path() + "/" + c.failed + ": " + c.why + "\n",
          r.err);
    }
    EXPECT_EQ(want, files_in(dir.path()));
    for (const std::string& name : c.old)
      EXPECT_EQ(c.failed.empty(), read_file(dir.path() + "/" + name) != "old");
    for (const std::string& name : c.made)
      EXPECT_EQ(c.output.ends_with(".pdf") ? "%PDF" : "\x89PNG",
                read_file(dir.path() + "/" + name).substr(0, 4));
  }
}

// A write that fails is told by the reason it failed for, and the run
// leaves no file.
TEST(PreviewTest, AFailedWriteTellsWhy) {
  TempDir dir;
  std::string in = dir.path() + "/in.pcl";
  write_bytes(in, repeat(print(program_pages()[0]), 50));
  for (const char* name : {"labels-1.png", "labels-1.svg", "labels.pdf"}) {
    SCOPED_TRACE(name);
    std::string out = dir.path() + "/" + name;
    std::string ext = out.substr(out.size() - 4);
    // A limit of 1 KiB on the size of a file.
    RunResult r = run_tool(
        "/bin/sh", {"-c", "ulimit -f 2; exec \"$0\" \"$@\"", PCLPREVIEW_PATH,
                    "-o", dir.path() + "/labels" + ext, in});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("pclpreview: " + out + ": File too large\n", r.err);
    EXPECT_EQ(std::set<std::string>{"in.pcl"}, files_in(dir.path()));
  }

  // A full filesystem, mounted in a mount namespace of the run's own.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a filesystem needs root";
  std::string mount = dir.path() + "/small";
  std::filesystem::create_directory(mount);
  RunResult r = run("/usr/bin/unshare",
                    {"-m", "/bin/sh", "-c",
                     "mount -t tmpfs -o size=16k tmpfs \"$0\" || exit 99; "
                     "\"$@\"; status=$?; ls -A \"$0\"; exit $status",
                     mount, PCLPREVIEW_PATH, "-o", mount + "/labels.pdf", in},
                    testing_support::NOT_PRINTING);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("pclpreview: " + mount + "/labels.pdf: No space left on device\n",
            r.err);
  EXPECT_EQ("", r.out);
}

// A filesystem that makes no file without a name, or that cannot exchange
// two names, as strace has the kernel answer for the output's directory or
// for a name in it.
std::vector<std::string> without(const std::string& what,
                                 const std::string& path) {
  bool unnamed = what == "unnamed files";
  std::string call = unnamed ? "openat" : "renameat2";
  std::string error = unnamed ? "EOPNOTSUPP" : "EINVAL";
  return {STRACE,
          "-f",
          "-qq",
          "-o",
          "/dev/null",
          "-P",
          path,
          "-e",
          "trace=" + call,
          "-e",
          "inject=" + call + ":error=" + error};
}

// A run that a signal stops while it writes removes its files, those whole
// and the one being written, and ends by the signal.
TEST(PreviewTest, ASignalLeavesNoFile) {
  std::string pages = repeat(print(program_pages()[0]), 100);
  struct Case {
    const char* ext;
    int signal;
    // Whether to wait for a whole page under a hidden name, or for the
    // file without a name that the first page is written to.
    bool named;
    // Whether the filesystem makes files without names.
    bool unnamed_files;
  } cases[] = {
      {"pdf", SIGTERM, false, true},
      {"png", SIGINT, true, true},
      {"svg", SIGHUP, true, true},
      {"pdf", SIGTERM, true, false},
  };
  // The shell becomes pclpreview, or strace running it, which reads a FIFO
  // that a child of the shell feeds with the pages and then holds open, so
  // that the run waits for more while the child sends the signal.
  const std::string script =
      "out=$1 fifo=$2 pages=$3 named=$4 signal=$5; shift 5\n"
      "(exec 3>\"$fifo\"; cat \"$pages\" >&3\n"
      " if [ $named = 1 ]; then\n"
      "   until ls -A \"$out\" | grep -q .; do sleep 0.01; done\n"
      " else\n"
      "   until ls -l /proc/$$/fd | grep -q deleted; do sleep 0.01; done\n"
      " fi\n"
      " read me rest </proc/self/stat\n"
      " pid=$$\n"
      " for child in $(cat /proc/$$/task/$$/children); do\n"
      "   [ $child = $me ] || pid=$child\n"
      " done\n"
      " kill -s $signal $pid) </dev/null >/dev/null 2>&1 &\n"
      "exec \"$@\"\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) +
                 (c.unnamed_files ? "" : " without unnamed files"));
    TempDir dir;
    std::string out = dir.path() + "/out", fifo = dir.path() + "/fifo",
                in = dir.path() + "/pages.pcl";
    std::filesystem::create_directory(out);
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    write_bytes(in, pages);
    RunOptions options;
    options.printer = testing_support::NOT_PRINTING;
    options.seconds = 20;
    // A sanitizer build's leak check cannot run under a tracer.
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    std::vector<std::string> args = {"-c",
                                     script,
                                     "sh",
                                     out,
                                     fifo,
                                     in,
                                     c.named ? "1" : "0",
                                     std::to_string(c.signal)};
    if (!c.unnamed_files) {
      std::vector<std::string> tracer = without("unnamed files", out);
      args.insert(args.end(), tracer.begin(), tracer.end());
    }
    args.insert(args.end(), {PCLPREVIEW_PATH, "-r", "30", "-o",
                             out + "/labels." + c.ext, fifo});
    RunResult r = run("/bin/sh", args, options);
    EXPECT_EQ(128 + c.signal, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(std::set<std::string>{}, files_in(out));
  }
}

// Where the filesystem makes no file without a name, each file has its
// hidden name from the start; where it cannot exchange two names, an old
// file is replaced. Either way the files appear together, or, when one
// cannot, none.
TEST(PreviewTest, WorksWhereTheFilesystemLacksWhatItCan) {
  const std::string pages = repeat(print(program_pages()[0]), 3);
  struct Case {
    const char* lacks;
    // A directory named as page 2, which fails the run.
    bool directory;
  } cases[] = {
      {"unnamed files", false},
      {"unnamed files", true},
      {"exchanges", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lacks) + (c.directory ? ", failing" : ""));
    TempDir dir;
    std::string in = dir.path() + "/in.pcl", old = dir.path() + "/out-1.png";
    write_bytes(in, pages);
    write_bytes(old, "old");
    std::set<std::string> want = {"in.pcl", "out-1.png"};
    if (c.directory) {
      std::filesystem::create_directory(dir.path() + "/out-2.png");
      want.insert("out-2.png");
    } else {
      want.insert({"out-2.png", "out-3.png"});
    }
    std::vector<std::string> args = without(
        c.lacks, std::string(c.lacks) == "exchanges" ? old : dir.path());
    args.insert(args.end(),
                {PCLPREVIEW_PATH, "-o", dir.path() + "/out.png", in});
    RunOptions options;
    options.printer = testing_support::NOT_PRINTING;
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    RunResult r = run(args[0], {args.begin() + 1, args.end()}, options);
    EXPECT_EQ(c.directory ? 1 : 0, r.status) << r.err;
    EXPECT_EQ(want, files_in(dir.path()));
    EXPECT_EQ(c.directory, read_file(old) == "old");
  }
}

// The pages are drawn as they are read: a queue of thousands of pages needs
// hardly more memory than a queue of one.
TEST(PreviewTest, MemoryStaysBoundedWithTheQueue) {
  const std::string page = print(program_pages()[0]);
  TempDir dir;
  std::string in = dir.path() + "/in.pcl";
  RunOptions options;
  options.printer = testing_support::NOT_PRINTING;
  // A sanitizer build keeps freed memory back for a while, which is not the
  // program's own.
  options.env = {"ASAN_OPTIONS=quarantine_size_mb=0"};
  for (const char* ext : {"pdf", "png"}) {
    SCOPED_TRACE(ext);
    long peak[2];
    for (int pages : {1, 3000}) {
      // Written a page at a time: a child process starts out sharing this
      // one's memory, whose peak its own peak then counts.
      std::ofstream queue(in, std::ios::binary);
      for (int i = 0; i < pages; ++i) queue << page;
      queue.close();
      std::filesystem::create_directory(dir.path() + "/out");
      RunResult r = run(
          PCLPREVIEW_PATH,
          {"-r", "10", "-o", dir.path() + "/out/queue." + std::string(ext), in},
          options);
      ASSERT_EQ(0, r.status) << r.err;
      peak[pages == 1 ? 0 : 1] = r.max_rss_kb;
      std::filesystem::remove_all(dir.path() + "/out");
    }
    // 9 MB of queue: a reader that held it all, with its pages, needed some
    // 30 MB more.
    EXPECT_LT(peak[1], peak[0] + 8 * 1024) << peak[0];
  }
}

// Reading stops at the first byte the programs never send: an endless
// stream of NULs ends at its first, under a memory limit.
TEST(PreviewTest, StopsAtTheFirstUnknownByte) {
  TempDir dir;
  RunOptions options;
  options.printer = testing_support::NOT_PRINTING;
  options.seconds = 20;
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory needs more address space than the limit
  // leaves; its own limit on resident memory stands in.
  options.env = {"ASAN_OPTIONS=hard_rss_limit_mb=1000"};
  const char* limit = "";
#else
  const char* limit = "ulimit -v 1000000; ";
#endif
  std::string png = dir.path() + "/z.png";
  RunResult r = run("/bin/sh",
                    {"-c", std::string(limit) + "exec \"$0\" \"$@\"",
                     PCLPREVIEW_PATH, "-o", png, "/dev/zero"},
                    options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("pclpreview: /dev/zero: offset 0: unknown bytes \"\\x00\"\n",
            r.err);
  EXPECT_EQ(std::set<std::string>{}, files_in(dir.path()));
}

TEST(PreviewTest, BadCommandLines) {
  TempDir dir;
  std::string in = dir.path() + "/in.pcl";
  write_bytes(in, print(program_pages()[0]));
  std::string png = dir.path() + "/label.png";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool usage;
  } cases[] = {
      {{in}, "-o OUTPUT is required", true},
      {{"-o"}, "-o needs a value", true},
      {{"-x", "-o", png, in}, "unknown option -x", true},
      {{"-r", "0", "-o", png, in},
       "-r 0: not a resolution from 1 to 1200",
       true},
      {{"-r", "300dpi", "-o", png, in},
       "-r 300dpi: not a resolution from 1 to 1200",
       true},
      {{"-o", png, in, in}, "more than one input file", true},
      {{"-o", dir.path() + "/label.jpg", in},
       dir.path() + "/label.jpg: the extension must be .png, .svg or .pdf",
       false},
      {{"-o", png, dir.path() + "/missing.pcl"},
       dir.path() + "/missing.pcl: No such file or directory",
       false},
      {{"-o", dir.path() + "/no/label.png", in},
       dir.path() + "/no/label.png: No such file or directory",
       false},
      {{"-o", dir.path() + "/label.pdf", dir.path()},
       dir.path() + ": Is a directory",
       false},
      // Control bytes in names are written as escapes, so that a message
      // stays one line.
      {{"-o", png, dir.path() + "/new\nline.pcl"},
       dir.path() + "/new\\x0aline.pcl: No such file or directory",
       false},
      {{"-o", dir.path() + "/tab\t.jpg", in},
       dir.path() + "/tab\\x09.jpg: the extension must be .png, .svg or .pdf",
       false},
      {{"-r", "3\x1b", "-o", png, in},
       "-r 3\\x1b: not a resolution from 1 to 1200",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = preview(c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    std::string line = "pclpreview: " + c.message + "\n";
    if (c.usage) {
      EXPECT_EQ(
          line + "USAGE: pclpreview -o OUTPUT [-r DPI] [-t MARGIN] [FILE]\n",
          r.err);
    } else {
      EXPECT_EQ(line, r.err);
    }
    EXPECT_EQ(std::set<std::string>{"in.pcl"}, files_in(dir.path()));
  }
}

TEST(PreviewTest, ReadsStandardInput) {
  TempDir dir;
  std::string in = dir.path() + "/in.pcl";
  std::string stream = print(program_pages()[1]);
  write_bytes(in, stream);
  std::string png = dir.path() + "/label.png";
  // The runner gives the child /dev/null as its input, so a shell feeds it.
  RunResult r = run_tool("/bin/sh", {"-c", std::string(PCLPREVIEW_PATH) +
                                               " -o " + png + " - < " + in});
  ASSERT_EQ(0, r.status) << r.err;
  expect_pixel_truth(load_png(png), Raster(stream));
}

}  // namespace
