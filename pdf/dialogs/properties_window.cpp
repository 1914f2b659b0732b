/*
 * Draws the document properties form, whose fields write straight into the caller's DocInfo, with
 * a summary line giving the page count and size. The language is checked after the fields are
 * drawn, so the error line and the "Apply" button follow this frame's typing. page_size_name turns
 * points into whole millimetres and looks for a known paper size in either orientation before
 * falling back to the plain measurements.
 */
#include "pdf/dialogs/properties_window.hpp"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "pdf/dialogs/dialog_fields.hpp"
#include "pdfedit/save/document_properties.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"

namespace pdf::dialogs {
namespace {

struct NamedSize {
  const char* name;
  std::int64_t width, height;  // millimetres
};
constexpr NamedSize PAGE_SIZES[] = {
    {"A4", 210, 297}, {"A3", 297, 420}, {"A5", 148, 210}, {"Letter", 216, 279}, {"Legal", 216, 356}};

// A point is 1/72 inch and an inch 25.4 mm, so 595 points give 209.9, rounded to 210. NaN becomes
// 0 and huge values are clamped to the 32-bit range, because casting them directly would be
// undefined; the clamp also keeps the subtraction in near() from overflowing.
std::int64_t millimetres(float points) {
  const double mm = std::round(static_cast<double>(points) * 25.4 / 72.0);
  if (std::isnan(mm)) return 0;
  constexpr double top = std::numeric_limits<std::int32_t>::max();
  constexpr double bottom = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(mm > top ? top : mm < bottom ? bottom : mm);
}

// Two millimetres of slack absorb rounding and slightly trimmed pages: 208 to 212 all count as
// 210.
bool near(std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= 2; }

}  // namespace

std::string page_size_name(float width, float height) {
  const std::int64_t w = millimetres(width);
  const std::int64_t h = millimetres(height);
  for (const NamedSize& size : PAGE_SIZES) {
    if (near(w, size.width) && near(h, size.height)) return size.name;
    // The sides are swapped for a page on its side: 842 by 595 points is 297 by 210 mm, hence "A4
    // landscape".
    if (near(w, size.height) && near(h, size.width)) return std::string(size.name) + " landscape";
  }
  return std::to_string(w) + " × " + std::to_string(h) + " mm";
}

std::optional<std::size_t> properties_window(float width, std::string_view title,
                                             pdfedit::DocInfo& info, float page_width,
                                             float page_height, std::size_t page_count) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note(
      "What a PDF reader shows as this file's title and details. Save afterwards to keep them.");
  ui::add_space(8);
  struct Field {
    const char* caption;
    std::string* value;
    const char* hint;
  };
  const Field fields[] = {{"Title", &info.title, "Contract of sale"},
                          {"Author", &info.author, "Jane Citizen"},
                          {"Topic", &info.subject, "Sale of 123 Example Street"},
                          {"Keywords", &info.keywords, "contract, sale, settlement"},
                          {"Language", &info.language, "en-AU"}};
  for (const Field& field : fields) {
    ui::field_caption(field.caption);
    text_field(field.caption, *field.value, 0, field.hint);
    ui::add_space(6);
  }
  const auto refused = pdfedit::check_language_tag(info.language);
  if (refused) {
    ui::error_line(*refused);
    ui::add_space(4);
  }
  ui::small_line(std::to_string(page_count) + " pages · " + page_size_name(page_width, page_height),
                 ui::palette::slate_400);
  return ui::dialog_buttons({"Apply", !refused}, {"Cancel"});
}

}  // namespace pdf::dialogs
