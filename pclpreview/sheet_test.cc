// Runs the built pclpreview on the pages of label sheets and envelopes, as
// the page layer writes them: the top margin, the offset registration, the
// envelope sizes in landscape, and text where the printer sets it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pcl/page_layer.h"
#include "testing/capture_sink.h"
#include "testing/png_image.h"
#include "testing/run_program.h"

namespace {

using testing_support::PngImage;
using testing_support::RunResult;
using testing_support::TempDir;

// Draws `stream` into OUTPUT with pclpreview, `ext` its extension.
RunResult preview(const TempDir& dir, const std::string& stream,
                  const std::string& ext) {
  std::string in = dir.path() + "/page.pcl";
  std::ofstream(in, std::ios::binary) << stream;
  return testing_support::run_tool(PCLPREVIEW_PATH,
                                   {"-o", dir.path() + "/page." + ext, in});
}

PngImage draw(const std::string& stream) {
  TempDir dir;
  RunResult r = preview(dir, stream, "png");
  EXPECT_EQ(0, r.status) << r.err;
  return testing_support::load_png_image(dir.path() + "/page.png");
}

// The ink of `image` within [x0, x1) by [y0, y1), as its bounding box.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Ink ink_in(const PngImage& image, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (image.ink(x, y)) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink;
}

// A rectangle at PCL's origin lands where the logical page begins: a
// quarter inch inside the paper's left edge, and at its top edge once the
// top margin is zero, half an inch below it before; the offset
// registration moves it, -72 decipoints being 30 dots.
TEST(PreviewSheetTest, TheOriginOnTheSheet) {
  struct Case {
    const char* name;
    bool top_margin_zero;
    int16_t right, down;
    int x, y;
  } cases[] = {
      {"the default top margin", false, 0, 0, 75, 150},
      {"the top margin at zero", true, 0, 0, 75, 0},
      {"30 dots left and 60 down", true, -72, 144, 45, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream = testing_support::capture([&] {
      pcl::set_orientation(0);
      if (c.top_margin_zero) pcl::set_top_margin_zero();
      pcl::set_registration(c.right, c.down);
      pcl::fill_rect(0, 0, 20, 10, pcl::FillKind::BLACK);
      pcl::page_end();
    });
    PngImage image = draw(stream);
    ASSERT_EQ(2550, image.width);
    Ink ink = ink_in(image, 0, 0, image.width, image.height);
    EXPECT_EQ(c.x, ink.left);
    EXPECT_EQ(c.y, ink.top);
    EXPECT_EQ(c.x + 20, ink.right);
    EXPECT_EQ(c.y + 10, ink.bottom);
  }
}

// 12-point Courier at 10 characters an inch with the cursor at (300, 300)
// after the top margin is set to zero: the capital H's ink starts within a
// dot of where a printer's does, 2 dots into its cell and 75 + 302 dots
// from the paper's left edge, stands 28 dots high on the baseline, and each
// character is 30 dots on; an accented capital reaches 40 dots above the
// baseline.
TEST(PreviewSheetTest, TextOnThePrintersBaselineAndPitch) {
  std::string stream = testing_support::capture([] {
    pcl::set_orientation(0);
    pcl::set_top_margin_zero();
    pcl::select_courier_latin1();
    pcl::print_line(300, 300, "HH \xc9");
    pcl::page_end();
  });
  PngImage image = draw(stream);
  Ink first = ink_in(image, 375, 200, 405, 400);
  EXPECT_NEAR(377, first.left, 1);
  EXPECT_NEAR(272, first.top, 1);
  EXPECT_EQ(300, first.bottom);
  Ink second = ink_in(image, 405, 200, 435, 400);
  EXPECT_EQ(first.left + 30, second.left);
  Ink accented = ink_in(image, 465, 200, 495, 400);
  EXPECT_NEAR(260, accented.top, 1);
  EXPECT_EQ(300, accented.bottom);
}

// Envelopes are drawn across, on their own size: a No. 10 is 9.5 by 4.125
// in, 2850 by 1237 dots and 684 by 297 points; a Monarch 7.5 by 3.875 in.
// The logical page lies a fifth of an inch inside the left edge.
TEST(PreviewSheetTest, EnvelopesInLandscape) {
  struct Case {
    pcl::PageSize size;
    int width, height;
    const char* points;
  } cases[] = {
      {pcl::PageSize::COM10, 2850, 1237, "684 x 297 pts"},
      {pcl::PageSize::MONARCH, 2250, 1162, "540 x 279 pts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    std::string stream = testing_support::capture([&] {
      pcl::set_page_size(c.size);
      pcl::set_orientation(1);
      pcl::set_top_margin_zero();
      pcl::fill_rect(0, 0, 20, 10, pcl::FillKind::BLACK);
      pcl::page_end();
    });
    PngImage image = draw(stream);
    EXPECT_EQ(c.width, image.width);
    EXPECT_EQ(c.height, image.height);
    Ink ink = ink_in(image, 0, 0, image.width, image.height);
    EXPECT_EQ(60, ink.left);
    EXPECT_EQ(0, ink.top);
    TempDir dir;
    ASSERT_EQ(0, preview(dir, stream, "pdf").status);
    RunResult info =
        testing_support::run_tool(PDFINFO, {dir.path() + "/page.pdf"});
    EXPECT_NE(std::string::npos, info.out.find(c.points)) << info.out;
  }
  // An envelope the stream did not turn is refused.
  std::string portrait = testing_support::capture([] {
    pcl::set_page_size(pcl::PageSize::COM10);
    pcl::page_end();
  });
  TempDir dir;
  RunResult r = preview(dir, portrait, "png");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("pclpreview: " + dir.path() +
                "/page.pcl: page 1 at offset 0 is an envelope in orientation "
                "0; only landscape, 1, is drawn\n",
            r.err);
}

}  // namespace
