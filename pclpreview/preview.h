// Draws the pages that the page reader reads on a US Letter sheet, or on the
// envelope they select, as a printer at 300 dpi puts them on paper, and
// writes them as PNG, SVG or PDF with cairo.
#ifndef PCLPREVIEW_PREVIEW_H_
#define PCLPREVIEW_PREVIEW_H_

#include <cstdio>
#include <string>
#include <vector>

#include "pcl/page_reader.h"

namespace pclpreview {

// The Letter sheet in printer dots: 8.5 by 11 inches, portrait. Where PCL's
// origin lies on a page's sheet, pcl::paper_of tells.
inline constexpr int SHEET_WIDTH = 2550;
inline constexpr int SHEET_HEIGHT = 3300;

// The resolutions a PNG may be drawn at, in dots per inch.
inline constexpr int MIN_DPI = 1;
inline constexpr int MAX_DPI = 1200;

// The widest margin that trimming leaves, in dots: the sheet's width.
inline constexpr int MAX_MARGIN = SHEET_WIDTH;

// The file formats, chosen by the output's extension.
enum class Format { PNG, SVG, PDF };

// Finds the format that the extension of `path` names, in any case. Returns
// false for any other name.
bool format_of(const std::string& path, Format* format);

// The files that `pages` pages go to: `path` itself for one page or for a
// PDF, which holds them all; NAME-1.EXT, NAME-2.EXT ... for several pages of
// the other formats.
std::vector<std::string> page_paths(const std::string& path, Format format,
                                    size_t pages);

// A part of the sheet, in dots from its top left corner.
struct Area {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const Area&) const = default;
};

// The part of the sheet that a picture of `page` shows: with a negative
// `margin` the whole sheet; otherwise what the page marks with black fills
// and text, each text by the cells of its characters, and `margin` dots of
// paper around it, within the sheet. A page without marks shows the whole
// sheet.
Area shown_area(const pcl::Page& page, int margin);

// Writes the pages that `page_paths` sends to `file`, index `first` on (all
// of them for a PDF, one otherwise), each showing its `shown_area` for
// `margin`, at `dpi` for a PNG. Returns an empty string, or why the writing
// failed.
std::string write_file(std::FILE* file, Format format,
                       const std::vector<pcl::Page>& pages, size_t first,
                       int dpi, int margin);

}  // namespace pclpreview

#endif  // PCLPREVIEW_PREVIEW_H_
