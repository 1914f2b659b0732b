#pragma once

// The marks a user puts on pages and the small values they are made of. Copies are member-wise
// and share picture bytes; comparison is member-wise with floats compared as numbers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/rect.hpp"

namespace pdfedit {

// Red, green and blue, each from 0 to 1.
using Color = std::array<float, 3>;

using Stroke = std::vector<Point>;

struct Helvetica {
  bool operator==(const Helvetica&) const = default;
};
struct Times {
  bool operator==(const Times&) const = default;
};
struct Courier {
  bool operator==(const Courier&) const = default;
};
// A family of the process-wide font registry, by its index there.
struct Embedded {
  std::uint32_t index = 0;
  bool operator==(const Embedded&) const = default;
};
using FontChoice = std::variant<Helvetica, Times, Courier, Embedded>;

struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<FontChoice> family;  // absent: the box's own
  std::optional<float> size;         // absent: the box's own
  bool operator==(const TextRun&) const = default;
};

enum class TextAlign : std::uint8_t { Left, Centre, Right, Justify };
enum class StampAlign : std::uint8_t { Centre, Left };
enum class ShapeKind : std::uint8_t { Rect, Ellipse, Line, Arrow, Cloud };
enum class CheckStyle : std::uint8_t { BallotX, SquaredTimes, BallotCheck, OverlayX };

// Strokes scaled into a box one unit high; `aspect` is that box's width over its height.
struct StampSignature {
  std::vector<Stroke> strokes;
  float aspect = 0;
  bool operator==(const StampSignature&) const = default;
};

// An encoded picture file. The bytes are shared by every copy and never changed.
struct ImageData {
  base::SharedBytes bytes;
  bool jpeg = false;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  bool operator==(const ImageData& other) const {
    return jpeg == other.jpeg && pixel_width == other.pixel_width &&
           pixel_height == other.pixel_height && base::same_bytes(bytes, other.bytes);
  }
};

enum class ReviewState : std::uint8_t { Accepted, Rejected, Cancelled, Completed };

// The pop-up window another program gave a note: its corners in page space, from the lower-left
// corner of the note's square (so that it moves with its note), and whether it shows open.
struct NotePopup {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
  bool open = false;
  bool operator==(const NotePopup&) const = default;
};

// An object of the file the document was opened from, by its number and generation.
struct ObjectRef {
  std::int32_t number = 0;
  std::int32_t generation = 0;
  bool operator==(const ObjectRef&) const = default;
  bool operator<(const ObjectRef& other) const {
    return number != other.number ? number < other.number : generation < other.generation;
  }
};

struct Reply {
  std::string id;
  std::string text;
  std::optional<std::string> author;
  std::optional<std::string> at;              // a PDF date string
  std::optional<Color> color = std::nullopt;  // absent: the program's note colour
  std::optional<NotePopup> popup = std::nullopt;
  // The note of another program's thread this reply was read from; absent for a reply made
  // here or brought in from a comment file.
  std::optional<ObjectRef> origin = std::nullopt;
  bool operator==(const Reply&) const = default;
};

// A review state someone set before the one a thread shows, kept in the file as a state reply
// of its own, so that each reviewer's record stays.
struct ReviewNote {
  std::string id;
  std::optional<ReviewState> state;  // absent: the state was cleared ("None")
  std::optional<std::string> author;
  std::optional<std::string> at;  // a PDF date string
  bool operator==(const ReviewNote&) const = default;
};

struct Thread {
  std::vector<Reply> replies;
  std::optional<ReviewState> status;
  std::optional<std::string> status_by;
  // The states set before `status`, in the order they were set.
  std::vector<ReviewNote> earlier_states = {};
  // When `status` was set and the name of its note, where the file it came from says; absent
  // for a state set here.
  std::optional<std::string> status_at = std::nullopt;
  std::optional<std::string> status_name = std::nullopt;
  bool operator==(const Thread&) const = default;
};

enum class FieldKind : std::uint8_t {
  AcroText,
  AcroCheckbox,
  Underscore,
  DotLeader,
  Rule,
  Box,
  Comb
};

// A place to type found on a page.
struct Field {
  std::string id;
  FieldKind kind = FieldKind::AcroText;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float baseline = 0;
  float font_size = 0;
  std::optional<std::string> acro_name;  // absent for blanks drawn on a flat page
  std::string value;
  std::optional<std::pair<std::uint32_t, float>> comb;  // cells and the width of one cell
  bool multiline = false;
  // A real check box's mark for ticked, as the ZapfDingbats character its own drawing of the
  // ticked state shows ('4' a check mark, '8' a cross, 'l' a disc, 'n' a square, 'u' a diamond,
  // 'H' a star); 0 when neither that drawing nor the box's /MK /CA tells.
  char tick_symbol = 0;
  bool operator==(const Field&) const = default;
};

// The kinds of mark, in their fixed order (the variant index is the kind's number).

struct TextEdit {
  std::string text;
  float width = 0;
  float height = 0;
  float font_size = 0;
  FontChoice family;
  bool bold = false;
  bool italic = false;
  Color color{};
  std::optional<float> stroke;  // outline width when the replaced words were also stroked
  bool operator==(const TextEdit&) const = default;
};

struct FormField {
  Field field;
  std::string value;
  float font_size = 0;
  FontChoice family;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Color color{};
  bool operator==(const FormField&) const = default;
};

struct TextBox {
  std::vector<TextRun> runs;
  float font_size = 0;
  FontChoice family;
  Color color{};
  TextAlign align = TextAlign::Left;
  float rotation = 0;  // degrees
  bool flat = false;   // written into the page's content at save
  bool operator==(const TextBox&) const = default;
};

struct Highlight {
  float width = 0;
  float height = 0;
  Color color{};
  float opacity = 0;
  bool operator==(const Highlight&) const = default;
};

struct Strikethrough {
  float width = 0;
  float height = 0;
  Color color{};
  bool under = false;  // an underline rather than a line through
  bool operator==(const Strikethrough&) const = default;
};

struct Ink {
  std::vector<Stroke> strokes;
  Color color{};
  float stroke_width = 0;
  bool operator==(const Ink&) const = default;
};

struct Checkbox {
  float width = 0;
  float height = 0;
  bool checked = false;
  CheckStyle style = CheckStyle::BallotX;
  bool operator==(const Checkbox&) const = default;
};

struct Shape {
  ShapeKind shape = ShapeKind::Rect;
  float dx = 0;
  float dy = 0;
  Color color{};
  float stroke_width = 0;
  bool operator==(const Shape&) const = default;
};

struct Stamp {
  float width = 0;
  float height = 0;
  std::vector<std::string> lines;
  float font_size = 0;
  Color color{};
  bool border = false;
  StampAlign align = StampAlign::Centre;
  bool bold_first = false;
  std::optional<StampSignature> signature;
  bool operator==(const Stamp&) const = default;
};

// An annotation taken off its page at open, with its place in the page's /Annots then.
struct TakenAnnotation {
  ObjectRef object;
  std::uint32_t position = 0;
  bool operator==(const TakenAnnotation&) const = default;
};

// Another program's note thread that a comment stands for. Its annotations stay in the file as
// they were and go back on the page at save; an edit changes only the keys it touches.
struct ForeignNote {
  ObjectRef note;                        // the thread's top note
  std::optional<std::string> name;       // its /NM
  std::vector<TakenAnnotation> taken;    // every note and pop-up of the thread, in /Annots order
  std::optional<ObjectRef> status_note;  // the review-state note the status was read from
  std::string text;                      // the comment and its thread as they were read
  Thread thread;
  float x = 0;  // where the note stood: the lower-left corner of its /Rect
  float y = 0;
  bool operator==(const ForeignNote&) const = default;
};

struct Comment {
  std::string text;
  std::optional<std::string> author;
  std::optional<std::string> at;  // a PDF date string
  Thread thread;
  std::optional<Color> color = std::nullopt;  // absent: the program's note colour
  std::optional<NotePopup> popup = std::nullopt;
  std::optional<ForeignNote> foreign = std::nullopt;
  // The name the comment was saved with, which counterparts answer it by; absent for a comment
  // made here and not yet saved, which is named "kq-{mark id}".
  std::optional<std::string> name = std::nullopt;
  bool operator==(const Comment&) const = default;
};

struct Redact {
  float width = 0;
  float height = 0;
  bool operator==(const Redact&) const = default;
};

struct Link {
  float width = 0;
  float height = 0;
  std::optional<std::string> url;
  std::optional<std::uint64_t> to_page;  // page key
  std::optional<float> to_top;
  bool operator==(const Link&) const = default;
};

struct Image {
  float width = 0;
  float height = 0;
  ImageData image;
  bool operator==(const Image&) const = default;
};

using MarkKind = std::variant<TextEdit, FormField, TextBox, Highlight, Strikethrough, Ink, Checkbox,
                              Shape, Stamp, Comment, Redact, Link, Image>;

struct Mark {
  std::uint64_t id = 0;
  std::uint64_t page = 0;  // page key
  float x = 0;
  float y = 0;
  MarkKind kind;
  bool operator==(const Mark&) const = default;
};

// Copies already share picture bytes and own everything else; these name that rule for callers.
inline MarkKind mark_kind_clone(const MarkKind& kind) { return kind; }
inline bool mark_kind_eq(const MarkKind& a, const MarkKind& b) { return a == b; }

}  // namespace pdfedit
