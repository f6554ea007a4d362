#include "pclpreview/preview.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <variant>

namespace pclpreview {
namespace {

// A sheet in PostScript points, the unit of cairo's vector surfaces.
constexpr double POINTS_PER_INCH = 72;

// The font that stands in for the printer's Courier: Nimbus Mono PS, of
// Debian's fonts-urw-base35, has Courier's metrics, so that the preview's
// lines are as long as the printer's and its accents as high.
const char* const FONT_FAMILY = "Nimbus Mono PS";

// Appends the UTF-8 of `c`, a character of the text's symbol set: Latin 1,
// whose bytes are their code points, or Roman-8, of which a page holds only
// printable ASCII.
void append_utf8(std::string* out, unsigned char c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else {
    out->push_back(static_cast<char>(0xc0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

// How marks are made on a surface. A PNG is drawn on an alpha-only surface
// that cairo writes as 8-bit gray, alpha standing for the paper's
// brightness: ink takes alpha away and paper puts it back. Vector surfaces
// are drawn in black and white.
struct Palette {
  bool alpha_is_paper;
};

void set_paint(cairo_t* cr, const Palette& palette, bool ink) {
  if (palette.alpha_is_paper) {
    cairo_set_operator(cr, ink ? CAIRO_OPERATOR_DEST_OUT : CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
  } else {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    double level = ink ? 0 : 1;
    cairo_set_source_rgb(cr, level, level, level);
  }
}

// The height of a font's cells above and below the baseline, in dots.
double cell_ascent(const pcl::Font& font) {
  return font.points * pcl::DOTS_PER_INCH / POINTS_PER_INCH;
}
double cell_descent(const pcl::Font& font) { return cell_ascent(font) / 4; }

// Selects the stand-in font at the size of `font` and scales it across so
// that a character advances exactly one pitch. Returns the advance in dots.
double select_font(cairo_t* cr, const pcl::Font& font) {
  cairo_select_font_face(cr, FONT_FAMILY, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);

  double size = cell_ascent(font);
  double advance = static_cast<double>(pcl::DOTS_PER_INCH) / font.pitch;
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "M", &extents);
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, size * advance / extents.x_advance, size);
  cairo_set_font_matrix(cr, &matrix);
  return advance;
}

// Draws one page on `cr`, whose unit is one printer dot on the sheet, with
// `area` at the surface's origin.
void draw_page(cairo_t* cr, const pcl::Page& page, const Area& area,
               const Palette& palette) {
  set_paint(cr, palette, false);
  cairo_paint(cr);
  const pcl::Paper paper = pcl::paper_of(page);
  cairo_translate(cr, paper.origin_x - area.x, paper.origin_y - area.y);
  // The sheet in PCL dots. Marks are cut to it before cairo sees them, since
  // the cursor may lie farther off than cairo's coordinates reach.
  const double left = -paper.origin_x, top = -paper.origin_y;
  const double right = paper.width - paper.origin_x;
  const double bottom = paper.height - paper.origin_y;
  for (const pcl::Drawing& drawing : page.drawings) {
    if (const auto* rect = std::get_if<pcl::FilledRect>(&drawing)) {
      double x0 = std::max<double>(rect->x, left);
      double y0 = std::max<double>(rect->y, top);
      double x1 = std::min(static_cast<double>(rect->x) + rect->width, right);
      double y1 = std::min(static_cast<double>(rect->y) + rect->height, bottom);
      if (x0 >= x1 || y0 >= y1) continue;
      set_paint(cr, palette, rect->fill == pcl::FillKind::BLACK);
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
      cairo_fill(cr);
      continue;
    }
    const auto& text = std::get<pcl::PlacedText>(drawing);
    double ascent = cell_ascent(text.font);
    if (text.y + ascent <= top || text.y - ascent >= bottom) continue;
    set_paint(cr, palette, true);
    double advance = select_font(cr, text.font);
    // Each character is set on its own at its place on the pitch grid, so
    // that no rounding of the font's advances moves a label off it.
    for (size_t i = 0; i < text.text.size(); ++i) {
      double x = text.x + advance * static_cast<double>(i);
      if (x + advance <= left) continue;
      if (x >= right) break;
      std::string glyph;
      append_utf8(&glyph, static_cast<unsigned char>(text.text[i]));
      cairo_move_to(cr, x, text.y);
      cairo_show_text(cr, glyph.c_str());
    }
  }
  cairo_identity_matrix(cr);
}

cairo_status_t write_to_file(void* closure, const unsigned char* data,
                             unsigned int length) {
  auto* file = static_cast<std::FILE*>(closure);
  return std::fwrite(data, 1, length, file) == length
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// Turns cairo's verdict on a surface and the file's own into one message.
std::string failure(cairo_status_t status, std::FILE* file) {
  if (std::ferror(file)) return std::strerror(errno != 0 ? errno : EIO);
  if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  return "";
}

std::string write_png(std::FILE* file, const pcl::Page& page, int dpi,
                      int margin) {
  Area area = shown_area(page, margin);
  double scale = static_cast<double>(dpi) / pcl::DOTS_PER_INCH;
  int width = std::max(1, static_cast<int>(std::lround(area.width * scale)));
  int height = std::max(1, static_cast<int>(std::lround(area.height * scale)));
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // Bars keep their edges on the pixel grid, as a printer's dots do.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  draw_page(cr, page, area, Palette{true});
  cairo_destroy(cr);
  cairo_status_t status =
      cairo_surface_write_to_png_stream(surface, write_to_file, file);
  cairo_surface_destroy(surface);
  return failure(status, file);
}

std::string write_vector(std::FILE* file, Format format,
                         const std::vector<pcl::Page>& pages, size_t first,
                         int margin) {
  const double points = POINTS_PER_INCH / pcl::DOTS_PER_INCH;
  // A whole sheet is as large as its paper, an envelope's half dot included.
  auto size = [&](const pcl::Page& page, const Area& area, double* width,
                  double* height) {
    pcl::Paper paper = pcl::paper_of(page);
    *width = (margin < 0 ? paper.width : area.width) * points;
    *height = (margin < 0 ? paper.height : area.height) * points;
  };
  Area area = shown_area(pages[first], margin);
  double width, height;
  size(pages[first], area, &width, &height);
  cairo_surface_t* surface = format == Format::PDF
                                 ? cairo_pdf_surface_create_for_stream(
                                       write_to_file, file, width, height)
                                 : cairo_svg_surface_create_for_stream(
                                       write_to_file, file, width, height);
  cairo_t* cr = cairo_create(surface);
  size_t end = format == Format::PDF ? pages.size() : first + 1;
  for (size_t i = first; i < end; ++i) {
    area = shown_area(pages[i], margin);
    // A PDF page takes its size before anything is drawn on it.
    if (format == Format::PDF) {
      size(pages[i], area, &width, &height);
      cairo_pdf_surface_set_size(surface, width, height);
    }
    cairo_scale(cr, points, points);
    draw_page(cr, pages[i], area, Palette{false});
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return failure(status, file);
}

}  // namespace

Area shown_area(const pcl::Page& page, int margin) {
  const pcl::Paper paper = pcl::paper_of(page);
  const int sheet_width = static_cast<int>(paper.width);
  const int sheet_height = static_cast<int>(paper.height);
  const Area sheet = {0, 0, sheet_width, sheet_height};
  if (margin < 0) return sheet;
  double left = sheet_width, top = sheet_height, right = 0, bottom = 0;
  auto mark = [&](double x0, double y0, double x1, double y1) {
    left = std::min(left, x0 + paper.origin_x);
    top = std::min(top, y0 + paper.origin_y);
    right = std::max(right, x1 + paper.origin_x);
    bottom = std::max(bottom, y1 + paper.origin_y);
  };
  for (const pcl::Drawing& drawing : page.drawings) {
    if (const auto* rect = std::get_if<pcl::FilledRect>(&drawing)) {
      if (rect->fill == pcl::FillKind::BLACK && rect->width > 0 &&
          rect->height > 0)
        mark(rect->x, rect->y, static_cast<double>(rect->x) + rect->width,
             static_cast<double>(rect->y) + rect->height);
    } else {
      const auto& text = std::get<pcl::PlacedText>(drawing);
      double width = static_cast<double>(text.text.size()) *
                     pcl::DOTS_PER_INCH / text.font.pitch;
      mark(text.x, text.y - cell_ascent(text.font), text.x + width,
           text.y + cell_descent(text.font));
    }
  }
  left = std::max(0.0, std::floor(left) - margin);
  top = std::max(0.0, std::floor(top) - margin);
  right = std::min<double>(sheet_width, std::ceil(right) + margin);
  bottom = std::min<double>(sheet_height, std::ceil(bottom) + margin);
  if (left >= right || top >= bottom) return sheet;
  return {static_cast<int>(left), static_cast<int>(top),
          static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

bool format_of(const std::string& path, Format* format) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(c));
  if (ext == "png") {
    *format = Format::PNG;
  } else if (ext == "svg") {
    *format = Format::SVG;
  } else if (ext == "pdf") {
    *format = Format::PDF;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> page_paths(const std::string& path, Format format,
                                    size_t pages) {
  if (pages <= 1 || format == Format::PDF) return {path};
  size_t dot = path.rfind('.');
  std::vector<std::string> paths;
  for (size_t i = 1; i <= pages; ++i)
    paths.push_back(path.substr(0, dot) + "-" + std::to_string(i) +
                    path.substr(dot));
  return paths;
}

std::string write_file(std::FILE* file, Format format,
                       const std::vector<pcl::Page>& pages, size_t first,
                       int dpi, int margin) {
  if (format == Format::PNG) return write_png(file, pages[first], dpi, margin);
  return write_vector(file, format, pages, first, margin);
}

}  // namespace pclpreview
