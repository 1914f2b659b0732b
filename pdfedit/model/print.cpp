/*
 * Turns values of the edit model into nested text such as `Point { x: 1, y: 2 }`. A struct's
 * operator<< feeds name and value pairs to a temporary Record, which hands each value to put.
 * There, optionals, vectors, arrays and pairs are unwrapped, and values with no overload of their
 * own go back to the operator<< of their type, so control passes between the two until it reaches
 * plain numbers and strings. Variants take the way through put_variant and enums through put_enum.
 * The only state is the stream and each Record's first-field flag, and fields appear in the order
 * their calls are chained.
 */
#include "pdfedit/model/print.hpp"

#include <ostream>

namespace pdfedit {
namespace {

// Declared first so that each template sees the others, whatever the nesting.
void put(std::ostream& os, const std::string& v);
void put(std::ostream& os, bool v);
void put(std::ostream& os, std::uint8_t v);
void put(std::ostream& os, const base::SharedBytes& v);
// Takes what no other overload matches as well: a plain function wins over a template on an equal
// match, and the container templates win as the more specialised. A std::uint32_t lands here
// because going to bool or std::uint8_t would need a conversion.
template <class T>
void put(std::ostream& os, const T& v);
template <class T>
void put(std::ostream& os, const std::optional<T>& v);
template <class T>
void put(std::ostream& os, const std::vector<T>& v);
template <class T, std::size_t N>
void put(std::ostream& os, const std::array<T, N>& v);
template <class A, class B>
void put(std::ostream& os, const std::pair<A, B>& v);

// The quotes make an empty string visible as "" and keep the text "None" apart from an absent
// optional, which prints None without quotes. The characters between them are written as they are,
// with no escaping.
void put(std::ostream& os, const std::string& v) { os << '"' << v << '"'; }
void put(std::ostream& os, bool v) { os << (v ? "true" : "false"); }
// A stream writes std::uint8_t as a character, so one quarter turn would come out as a control
// character; widened to unsigned it prints 1.
void put(std::ostream& os, std::uint8_t v) { os << static_cast<unsigned>(v); }
// Floats follow the stream's own format, six significant digits unless the caller changed it, so
// two values that compare unequal can print alike.
template <class T>
void put(std::ostream& os, const T& v) {
  os << v;
}
// The wrapper shows whether a value was set at all: a run's absent size prints None, and a size of
// 12 prints Some(12). The inner value goes through put again, so an optional pair or array works
// too.
template <class T>
void put(std::ostream& os, const std::optional<T>& v) {
  if (!v) {
    os << "None";
    return;
  }
  os << "Some(";
  put(os, *v);
  os << ')';
}
// An empty vector prints []. Elements go through put rather than straight to the stream, which is
// what lets a list of strokes, itself a vector of vectors of points, print at any depth.
template <class T>
void put(std::ostream& os, const std::vector<T>& v) {
  os << '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) os << ", ";
    put(os, v[i]);
  }
  os << ']';
}
// Color comes this way: red 1, green 0 and blue 0.5 print as [1, 0, 0.5].
template <class T, std::size_t N>
void put(std::ostream& os, const std::array<T, N>& v) {
  os << '[';
  for (std::size_t i = 0; i < N; ++i) {
    if (i) os << ", ";
    put(os, v[i]);
  }
  os << ']';
}
// A field's comb of 10 cells, each 14.5 wide, prints as Some((10, 14.5)): the outer brackets come
// from the optional, the inner ones from here.
template <class A, class B>
void put(std::ostream& os, const std::pair<A, B>& v) {
  os << '(';
  put(os, v.first);
  os << ", ";
  put(os, v.second);
  os << ')';
}
// Gives only the length, so that a picture does not flood the message. Two pictures of equal
// length but different content therefore print the same here, although ImageData compares them as
// different.
void put(std::ostream& os, const base::SharedBytes& v) {
  if (!v)
    os << "null";
  else
    os << v->size() << " bytes";
}

// Prints `Name { a: 1, b: 2 }`; closes the braces when it goes out of scope.
class Record {
 public:
  // Meant to be used as a temporary: it lives until the semicolon that ends the chain of calls, so
  // the closing brace is written before the printer returns its stream.
  Record(std::ostream& os, const char* name) : os_(os) { os_ << name << " {"; }
  // With no field written the flag is still true, and the result is `Name {}` without a space
  // inside.
  ~Record() { os_ << (first_ ? "}" : " }"); }
  // Returns itself so that calls can be chained. A value that is a struct opens and closes a
  // Record of its own inside put, with its own flag, so nesting does not disturb the commas of
  // this one.
  template <class T>
  Record& operator()(const char* name, const T& value) {
    os_ << (first_ ? " " : ", ") << name << ": ";
    put(os_, value);
    first_ = false;
    return *this;
  }

 private:
  std::ostream& os_;
  bool first_ = true;
};

// Through the alternative's own printer, chosen by its exact type: `os << alternative` would
// take an alternative without one to the variant's printer by conversion, round and round.
template <class... T>
std::ostream& put_variant(std::ostream& os, const std::variant<T...>& v) {
  // std::visit throws std::bad_variant_access for a variant left without a value by an exception;
  // otherwise exactly one alternative is printed, with no sign of the variant around it.
  std::visit(
      [&](const auto& alternative) {
        using Alternative = std::decay_t<decltype(alternative)>;
        using pdfedit::operator<<, signature::operator<<, saved_signature::operator<<;
        // Taking the address of an overloaded function picks the one whose parameter type is
        // exactly Alternative, with no conversions, and fails to compile if there is none. It also
        // does no argument-dependent lookup, so the using line above must name each namespace that
        // holds a printer, pdfedit included, because names brought into a block hide those
        // outside. Only printers declared before this point count, which the declarations in
        // print.hpp see to.
        std::ostream& (*own)(std::ostream&, const Alternative&) = &operator<<;
        own(os, alternative);
      },
      v);
  return os;
}

// The names must stand in the order of the enumerators, counted from 0, since the value is used as
// an index: ShapeKind::Arrow is 3 and prints the fourth name. An enumerator put in the middle
// without its name here would shift the names after it without any compile error.
std::ostream& put_enum(std::ostream& os, unsigned value, std::initializer_list<const char*> names) {
  // A value past the end of the list prints as a question mark and its number, so a ShapeKind of 7
  // gives ?7 instead of reading outside the list.
  if (value < names.size()) return os << names.begin()[value];
  return os << "?" << value;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Point& v) {
  Record(os, "Point")("x", v.x)("y", v.y);
  return os;
}
// The three built-in fonts have no fields, so they print as a bare name without braces.
std::ostream& operator<<(std::ostream& os, const Helvetica&) { return os << "Helvetica"; }
std::ostream& operator<<(std::ostream& os, const Times&) { return os << "Times"; }
std::ostream& operator<<(std::ostream& os, const Courier&) { return os << "Courier"; }
std::ostream& operator<<(std::ostream& os, const Embedded& v) {
  return os << "Embedded(" << v.index << ')';
}
// A font prints as its alternative alone, for example Times or Embedded(3).
std::ostream& operator<<(std::ostream& os, const FontChoice& v) { return put_variant(os, v); }
std::ostream& operator<<(std::ostream& os, const TextRun& v) {
  Record(os, "TextRun")("text", v.text)("bold", v.bold)("italic", v.italic)(
      "underline", v.underline)("family", v.family)("size", v.size);
  return os;
}
std::ostream& operator<<(std::ostream& os, TextAlign v) {
  return put_enum(os, unsigned(v), {"Left", "Centre", "Right", "Justify"});
}
std::ostream& operator<<(std::ostream& os, StampAlign v) {
  return put_enum(os, unsigned(v), {"Centre", "Left"});
}
std::ostream& operator<<(std::ostream& os, ShapeKind v) {
  return put_enum(os, unsigned(v), {"Rect", "Ellipse", "Line", "Arrow", "Cloud"});
}
std::ostream& operator<<(std::ostream& os, CheckStyle v) {
  return put_enum(os, unsigned(v), {"BallotX", "SquaredTimes", "BallotCheck", "OverlayX"});
}
std::ostream& operator<<(std::ostream& os, const StampSignature& v) {
  Record(os, "StampSignature")("strokes", v.strokes)("aspect", v.aspect);
  return os;
}
// The bytes show as a length, for example `bytes: 2048 bytes`, or as null when there are none.
std::ostream& operator<<(std::ostream& os, const ImageData& v) {
  Record(os, "ImageData")("bytes", v.bytes)("jpeg", v.jpeg)("pixel_width", v.pixel_width)(
      "pixel_height", v.pixel_height);
  return os;
}
std::ostream& operator<<(std::ostream& os, ReviewState v) {
  return put_enum(os, unsigned(v), {"Accepted", "Rejected", "Cancelled", "Completed"});
}
// The popup's printer is defined further down; its declaration in print.hpp is what makes this
// order work.
std::ostream& operator<<(std::ostream& os, const Reply& v) {
  Record(os, "Reply")("id", v.id)("text", v.text)("author", v.author)("at", v.at)("color", v.color)(
      "popup", v.popup);
  return os;
}
std::ostream& operator<<(std::ostream& os, const NotePopup& v) {
  Record(os, "NotePopup")("x0", v.x0)("y0", v.y0)("x1", v.x1)("y1", v.y1)("open", v.open);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Thread& v) {
  Record(os, "Thread")("replies", v.replies)("status", v.status)("status_by", v.status_by)(
      "earlier_states", v.earlier_states)("status_at", v.status_at)("status_name", v.status_name);
  return os;
}
std::ostream& operator<<(std::ostream& os, const ReviewNote& v) {
  Record(os, "ReviewNote")("id", v.id)("state", v.state)("author", v.author)("at", v.at);
  return os;
}
std::ostream& operator<<(std::ostream& os, FieldKind v) {
  return put_enum(os, unsigned(v),
                  {"AcroText", "AcroCheckbox", "Underscore", "DotLeader", "Rule", "Box", "Comb"});
}
// The cast sends tick_symbol to the number format: as a char, the value 0 would put a NUL byte
// into the message. The character '4' therefore shows as 52.
std::ostream& operator<<(std::ostream& os, const Field& v) {
  Record(os, "Field")("id", v.id)("kind", v.kind)("x", v.x)("y", v.y)("width", v.width)(
      "height", v.height)("baseline", v.baseline)("font_size", v.font_size)(
      "acro_name", v.acro_name)("value", v.value)("comb", v.comb)("multiline", v.multiline)(
      "tick_symbol", static_cast<int>(v.tick_symbol));
  return os;
}

std::ostream& operator<<(std::ostream& os, const TextEdit& v) {
  Record(os, "TextEdit")("text", v.text)("width", v.width)("height", v.height)(
      "font_size", v.font_size)("family", v.family)("bold", v.bold)("italic", v.italic)(
      "color", v.color)("stroke", v.stroke);
  return os;
}
// Two entries called value can appear in the output: the one inside the braces of `field` belongs
// to the Field, the later one to the mark.
std::ostream& operator<<(std::ostream& os, const FormField& v) {
  Record(os, "FormField")("field", v.field)("value", v.value)("font_size", v.font_size)(
      "family", v.family)("bold", v.bold)("italic", v.italic)("underline", v.underline)("color",
                                                                                        v.color);
  return os;
}
std::ostream& operator<<(std::ostream& os, const TextBox& v) {
  Record(os, "TextBox")("runs", v.runs)("font_size", v.font_size)("family", v.family)(
      "color", v.color)("align", v.align)("rotation", v.rotation)("flat", v.flat);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Highlight& v) {
  Record(os, "Highlight")("width", v.width)("height", v.height)("color", v.color)("opacity",
                                                                                  v.opacity);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Strikethrough& v) {
  Record(os, "Strikethrough")("width", v.width)("height", v.height)("color", v.color)("under",
                                                                                      v.under);
  return os;
}
// Strokes print as a list of lists, so the inner brackets show where one stroke ends and the next
// begins.
std::ostream& operator<<(std::ostream& os, const Ink& v) {
  Record(os, "Ink")("strokes", v.strokes)("color", v.color)("stroke_width", v.stroke_width);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Checkbox& v) {
  Record(os, "Checkbox")("width", v.width)("height", v.height)("checked", v.checked)("style",
                                                                                     v.style);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Shape& v) {
  Record(os, "Shape")("shape", v.shape)("dx", v.dx)("dy", v.dy)("color", v.color)("stroke_width",
                                                                                  v.stroke_width);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Stamp& v) {
  Record(os, "Stamp")("width", v.width)("height", v.height)("lines", v.lines)(
      "font_size", v.font_size)("color", v.color)("border", v.border)("align", v.align)(
      "bold_first", v.bold_first)("signature", v.signature);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Comment& v) {
  Record(os, "Comment")("text", v.text)("author", v.author)("at", v.at)("thread", v.thread)(
      "color", v.color)("popup", v.popup);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Redact& v) {
  Record(os, "Redact")("width", v.width)("height", v.height);
  return os;
}
// The web address and the page target are separate optionals and both are printed, so a link to a
// page shows `url: None` beside `to_page: Some(5)`.
std::ostream& operator<<(std::ostream& os, const Link& v) {
  Record(os, "Link")("width", v.width)("height", v.height)("url", v.url)("to_page", v.to_page)(
      "to_top", v.to_top);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Image& v) {
  Record(os, "Image")("width", v.width)("height", v.height)("image", v.image);
  return os;
}
// A kind added to MarkKind needs its own operator<< declared in print.hpp, or put_variant does not
// compile.
std::ostream& operator<<(std::ostream& os, const MarkKind& v) { return put_variant(os, v); }
// The kind nests inside the mark, as in `Mark { id: 7, page: 2, x: 10, y: 20.5, kind: Redact {
// width: 50, height: 12 } }`. The page shown is the page's key, not its place in the order.
std::ostream& operator<<(std::ostream& os, const Mark& v) {
  Record(os, "Mark")("id", v.id)("page", v.page)("x", v.x)("y", v.y)("kind", v.kind);
  return os;
}

std::ostream& operator<<(std::ostream& os, const Bookmark& v) {
  Record(os, "Bookmark")("target", v.target)("title", v.title)("children", v.children)("uri",
                                                                                       v.uri);
  return os;
}
std::ostream& operator<<(std::ostream& os, PageLabelStyle v) {
  return put_enum(
      os, unsigned(v),
      {"Decimal", "UpperRoman", "LowerRoman", "UpperLetters", "LowerLetters", "PrefixOnly"});
}
std::ostream& operator<<(std::ostream& os, const PageLabelRange& v) {
  Record(os, "PageLabelRange")("prefix", v.prefix)("start", v.start)("first", v.first)("style",
                                                                                       v.style);
  return os;
}
std::ostream& operator<<(std::ostream& os, const DocInfo& v) {
  Record(os, "DocInfo")("title", v.title)("author", v.author)("subject", v.subject)(
      "keywords", v.keywords)("language", v.language);
  return os;
}
std::ostream& operator<<(std::ostream& os, PageScope v) {
  return put_enum(os, unsigned(v), {"EveryPage", "OddPages", "EvenPages", "ThesePages"});
}
std::ostream& operator<<(std::ostream& os, const CropSettings& v) {
  Record(os, "CropSettings")("pages", v.pages)("top", v.top)("right", v.right)("bottom", v.bottom)(
      "left", v.left)("skip_first", v.skip_first)("scope", v.scope);
  return os;
}
// The value 3 picks BottomLeft, the first of the lower row; 6 and above print as ?6 and so on.
std::ostream& operator<<(std::ostream& os, StampPosition v) {
  return put_enum(
      os, unsigned(v),
      {"TopLeft", "TopCentre", "TopRight", "BottomLeft", "BottomCentre", "BottomRight"});
}
std::ostream& operator<<(std::ostream& os, const PageNumbers& v) {
  Record(os, "PageNumbers")("wording", v.wording)("start", v.start)(
      "cover_unnumbered", v.cover_unnumbered)("position", v.position);
  return os;
}
std::ostream& operator<<(std::ostream& os, const BatesNumbers& v) {
  Record(os, "BatesNumbers")("prefix", v.prefix)("digits", v.digits)("start", v.start)("position",
                                                                                       v.position);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Watermark& v) {
  Record(os, "Watermark")("text", v.text)("picture", v.picture)("size", v.size)(
      "opacity", v.opacity)("diagonal", v.diagonal);
  return os;
}
std::ostream& operator<<(std::ostream& os, const HeaderFooter& v) {
  Record(os, "HeaderFooter")("texts", v.texts)("pages", v.pages)("date", v.date)("file", v.file)(
      "skip_first", v.skip_first)("scope", v.scope);
  return os;
}
std::ostream& operator<<(std::ostream& os, const PageBackground& v) {
  Record(os, "PageBackground")("pages", v.pages)("colour", v.colour)("skip_first", v.skip_first)(
      "scope", v.scope);
  return os;
}
std::ostream& operator<<(std::ostream& os, const PageStampOptions& v) {
  Record(os, "PageStampOptions")("page_numbers", v.page_numbers)("bates", v.bates)(
      "watermark", v.watermark)("header_footer", v.header_footer)("background", v.background);
  return os;
}
// A member added to this chain needs a type that put can take: one of the wrappers above, or one
// with an operator<< that is already declared.
std::ostream& operator<<(std::ostream& os, const DocumentEdits& v) {
  Record(os, "DocumentEdits")("redaction_label", v.redaction_label)(
      "redaction_fill", v.redaction_fill)("stamps", v.stamps)("crop", v.crop)("info", v.info)(
      "bookmarks", v.bookmarks)("page_labels", v.page_labels);
  return os;
}

// The index is printed as stored, counted from 0, so the first page of the file shows `index: 0`.
std::ostream& operator<<(std::ostream& os, const FilePage& v) {
  Record(os, "FilePage")("index", v.index);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Blank& v) {
  Record(os, "Blank")("width", v.width)("height", v.height);
  return os;
}
std::ostream& operator<<(std::ostream& os, const PageOrigin& v) { return put_variant(os, v); }
// For the file's fifth page turned once this gives `PageEntry { origin: FilePage { index: 4 },
// page_key: 9, quarter_turns: 1 }`, where 9 is whatever key the page holds.
std::ostream& operator<<(std::ostream& os, const PageEntry& v) {
  Record(os, "PageEntry")("origin", v.origin)("page_key", v.page_key)("quarter_turns",
                                                                      v.quarter_turns);
  return os;
}

namespace signature {
// Defined inside the namespace of its type, so that argument-dependent lookup finds it from
// anywhere.
std::ostream& operator<<(std::ostream& os, const Strokes& v) {
  Record(os, "Strokes")("strokes", v.strokes);
  return os;
}
std::ostream& operator<<(std::ostream& os, const Picture& v) {
  Record(os, "Picture")("image", v.image);
  return os;
}
}  // namespace signature
std::ostream& operator<<(std::ostream& os, const Signature& v) { return put_variant(os, v); }
namespace saved_signature {
std::ostream& operator<<(std::ostream& os, const Drawn& v) {
  Record(os, "Drawn")("strokes", v.strokes);
  return os;
}
// Prints the same name as signature::Picture; the field name, `bytes` here and `image` there,
// tells the two apart in a message.
std::ostream& operator<<(std::ostream& os, const Picture& v) {
  Record(os, "Picture")("bytes", v.bytes);
  return os;
}
}  // namespace saved_signature
std::ostream& operator<<(std::ostream& os, const SavedSignature& v) { return put_variant(os, v); }

}  // namespace pdfedit
