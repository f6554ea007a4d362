#include "pclpreview/preview.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <variant>

namespace pclpreview {
namespace {

// A sheet in PostScript points, the unit of cairo's vector surfaces.
constexpr double POINTS_PER_INCH = 72;

// The font that stands in for the printer's Courier: fixed pitch, and on
// every Debian system with fonts-dejavu-core.
const char* const FONT_FAMILY = "DejaVu Sans Mono";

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

// A rectangle in PCL dots, from (left, top) up to (right, bottom).
struct Box {
  double left, top, right, bottom;
  bool empty() const { return left >= right || top >= bottom; }
};

Box cut(const Box& box, const Box& to) {
  return {std::max(box.left, to.left), std::max(box.top, to.top),
          std::min(box.right, to.right), std::min(box.bottom, to.bottom)};
}

// The printed area in PCL dots.
Box printed_box(const pcl::Page& page) {
  Area area = printed_area(page);
  double left = area.x - ORIGIN_X, top = area.y - ORIGIN_Y;
  return {left, top, left + area.width, top + area.height};
}

// The box that `drawing` marks: a black fill, or the cells of a text's
// characters. Empty for an erasing fill and for a fill of no size.
Box mark_box(const pcl::Drawing& drawing) {
  if (const auto* rect = std::get_if<pcl::FilledRect>(&drawing)) {
    if (rect->fill != pcl::FillKind::BLACK) return {0, 0, 0, 0};
    return {static_cast<double>(rect->x), static_cast<double>(rect->y),
            static_cast<double>(rect->x) + rect->width,
            static_cast<double>(rect->y) + rect->height};
  }
  const auto& text = std::get<pcl::PlacedText>(drawing);
  double width = static_cast<double>(text.text.size()) * pcl::DOTS_PER_INCH /
                 text.font.pitch;
  return {static_cast<double>(text.x), text.y - cell_ascent(text.font),
          text.x + width, text.y + cell_descent(text.font)};
}

// Draws one page on `cr`, whose unit is one printer dot on the sheet, with
// `area` at the surface's origin.
void draw_page(cairo_t* cr, const pcl::Page& page, const Area& area,
               const Palette& palette) {
  set_paint(cr, palette, false);
  cairo_paint(cr);
  cairo_translate(cr, ORIGIN_X - area.x, ORIGIN_Y - area.y);
  // Cairo cuts what crosses the printed area, glyphs included; fills are
  // cut before cairo sees them, too, since the cursor may lie farther off
  // than cairo's coordinates reach.
  const Box printed = printed_box(page);
  cairo_rectangle(cr, printed.left, printed.top, printed.right - printed.left,
                  printed.bottom - printed.top);
  cairo_clip(cr);
  for (const pcl::Drawing& drawing : page.drawings) {
    if (const auto* rect = std::get_if<pcl::FilledRect>(&drawing)) {
      Box box = cut({static_cast<double>(rect->x), static_cast<double>(rect->y),
                     static_cast<double>(rect->x) + rect->width,
                     static_cast<double>(rect->y) + rect->height},
                    printed);
      if (box.empty()) continue;
      set_paint(cr, palette, rect->fill == pcl::FillKind::BLACK);
      cairo_rectangle(cr, box.left, box.top, box.right - box.left,
                      box.bottom - box.top);
      cairo_fill(cr);
      continue;
    }
    const auto& text = std::get<pcl::PlacedText>(drawing);
    if (cut(mark_box(drawing), printed).empty()) continue;
    set_paint(cr, palette, true);
    double advance = select_font(cr, text.font);
    // Each character is set on its own at its place on the pitch grid, so
    // that no rounding of the font's advances moves a label off it.
    for (size_t i = 0; i < text.text.size(); ++i) {
      double x = text.x + advance * static_cast<double>(i);
      if (x + advance <= printed.left) continue;
      if (x >= printed.right) break;
      char glyph[2] = {text.text[i], '\0'};
      cairo_move_to(cr, x, text.y);
      cairo_show_text(cr, glyph);
    }
  }
}

// How much of a file is gathered before it is written.
constexpr size_t BUFFER_BYTES = 65536;

}  // namespace

Area printed_area(const pcl::Page&) {
  return {ORIGIN_X, 0, LOGICAL_PAGE_WIDTH, SHEET_HEIGHT};
}

Area shown_area(const pcl::Page& page, int margin) {
  const Area sheet = {0, 0, SHEET_WIDTH, SHEET_HEIGHT};
  if (margin < 0) return sheet;
  const Box printed = printed_box(page);
  Box shown = {SHEET_WIDTH, SHEET_HEIGHT, 0, 0};
  for (const pcl::Drawing& drawing : page.drawings) {
    Box mark = cut(mark_box(drawing), printed);
    if (mark.empty()) continue;
    shown = {std::min(shown.left, mark.left), std::min(shown.top, mark.top),
             std::max(shown.right, mark.right),
             std::max(shown.bottom, mark.bottom)};
  }
  if (shown.empty()) return sheet;
  double left = std::max(0.0, std::floor(shown.left + ORIGIN_X) - margin);
  double top = std::max(0.0, std::floor(shown.top + ORIGIN_Y) - margin);
  double right =
      std::min<double>(SHEET_WIDTH, std::ceil(shown.right + ORIGIN_X) + margin);
  double bottom = std::min<double>(SHEET_HEIGHT,
                                   std::ceil(shown.bottom + ORIGIN_Y) + margin);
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

std::string page_path(const std::string& path, Format format, size_t number,
                      bool several) {
  if (!several || format == Format::PDF) return path;
  size_t dot = path.rfind('.');
  return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

PictureFile::PictureFile(int fd, Format format, int dpi, int margin)
    : fd_(fd), format_(format), dpi_(dpi), margin_(margin) {}

PictureFile::~PictureFile() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

bool PictureFile::add(const pcl::Page& page) {
  Area area = shown_area(page, margin_);
  if (format_ == Format::PNG) {
    double scale = static_cast<double>(dpi_) / pcl::DOTS_PER_INCH;
    int width = std::max(1, static_cast<int>(std::lround(area.width * scale)));
    int height =
        std::max(1, static_cast<int>(std::lround(area.height * scale)));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    // Bars keep their edges on the pixel grid, as a printer's dots do.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    draw_page(cr, page, area, Palette{true});
    cairo_destroy(cr);
    png_status_ = cairo_surface_write_to_png_stream(surface, write, this);
    cairo_surface_destroy(surface);
    return ok();
  }
  const double points = POINTS_PER_INCH / pcl::DOTS_PER_INCH;
  double width = area.width * points, height = area.height * points;
  if (surface_ == nullptr) {
    surface_ =
        format_ == Format::PDF
            ? cairo_pdf_surface_create_for_stream(write, this, width, height)
            : cairo_svg_surface_create_for_stream(write, this, width, height);
  }
  // A PDF page takes its size before anything is drawn on it.
  if (format_ == Format::PDF)
    cairo_pdf_surface_set_size(surface_, width, height);
  cairo_t* cr = cairo_create(surface_);
  cairo_scale(cr, points, points);
  draw_page(cr, page, area, Palette{false});
  cairo_show_page(cr);
  cairo_destroy(cr);
  return ok();
}

std::string PictureFile::finish() {
  cairo_status_t status = png_status_;
  if (surface_ != nullptr) {
    cairo_surface_finish(surface_);
    status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  flush();
  if (write_errno_ != 0) return std::strerror(write_errno_);
  if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
  return "";
}

cairo_status_t PictureFile::write(void* closure, const unsigned char* data,
                                  unsigned int length) {
  auto* file = static_cast<PictureFile*>(closure);
  if (file->write_errno_ != 0) return CAIRO_STATUS_WRITE_ERROR;
  file->buffer_.append(reinterpret_cast<const char*>(data), length);
  if (file->buffer_.size() >= BUFFER_BYTES && !file->flush())
    return CAIRO_STATUS_WRITE_ERROR;
  return CAIRO_STATUS_SUCCESS;
}

bool PictureFile::flush() {
  std::string_view rest = buffer_;
  while (!rest.empty() && write_errno_ == 0) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n >= 0)
      rest.remove_prefix(static_cast<size_t>(n));
    else if (errno != EINTR)
      write_errno_ = errno;
  }
  buffer_.clear();
  return write_errno_ == 0;
}

bool PictureFile::ok() const {
  return write_errno_ == 0 && png_status_ == CAIRO_STATUS_SUCCESS &&
         (surface_ == nullptr ||
          cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS);
}

}  // namespace pclpreview
