#pragma once

// What sets each kind of mark apart, in one table, and the means every place that decides by
// kind uses so that a kind added to `MarkKind` does not compile until each such place says what
// it does with it: a visit whose if-constexpr chain ends in
//   else static_assert(unhandled_kind<Kind>, "...");
// or a question answered from the table below.

#include <type_traits>
#include <variant>

#include "pdfedit/model/mark.hpp"

namespace pdfedit {

// False for every type, but only when instantiated for one: the last else of a chain fails for
// exactly the kinds the chain does not name.
template <class Kind>
inline constexpr bool unhandled_kind = false;

template <class Kind, class... Kinds>
inline constexpr bool is_kind_of = (std::is_same_v<Kind, Kinds> || ...);

struct KindTraits {
  const char* name;        // the type's name, as test messages print it
  bool draws_only_itself;  // may stand as an annotation of its own over another annotation
  bool own_annotation;     // saved as an annotation of its own
  bool movable;            // a Select drag moves it
  bool resizable;          // has a size handle
  bool has_words;          // a second click edits its words in place
  bool edited_in_field;    // while edited, the text field draws it instead of the page
};

template <class Kind>
constexpr KindTraits missing_traits_row() {
  static_assert(unhandled_kind<Kind>, "a mark kind needs its row in kind_traits");
  return {};
}

template <class Kind>
inline constexpr KindTraits kind_traits = missing_traits_row<Kind>();

// clang-format off
// Columns in the order of KindTraits: name, draws only itself, own annotation, movable,
// resizable, has words, edited in field.
template <> inline constexpr KindTraits kind_traits<TextEdit> =      {"TextEdit",      false, false, true,  false, true,  true};
template <> inline constexpr KindTraits kind_traits<FormField> =     {"FormField",     false, false, true,  false, false, false};
template <> inline constexpr KindTraits kind_traits<TextBox> =       {"TextBox",       false, false, true,  true,  true,  true};
template <> inline constexpr KindTraits kind_traits<Highlight> =     {"Highlight",     true,  false, false, false, false, false};
template <> inline constexpr KindTraits kind_traits<Strikethrough> = {"Strikethrough", true,  false, false, false, false, false};
template <> inline constexpr KindTraits kind_traits<Ink> =           {"Ink",           true,  false, true,  true,  false, false};
template <> inline constexpr KindTraits kind_traits<Checkbox> =      {"Checkbox",      true,  false, true,  true,  false, false};
template <> inline constexpr KindTraits kind_traits<Shape> =         {"Shape",         true,  false, true,  false, false, false};
template <> inline constexpr KindTraits kind_traits<Stamp> =         {"Stamp",         true,  false, true,  true,  true,  false};
template <> inline constexpr KindTraits kind_traits<Comment> =       {"Comment",       false, true,  true,  false, true,  false};
template <> inline constexpr KindTraits kind_traits<Redact> =        {"Redact",        false, false, false, false, false, false};
template <> inline constexpr KindTraits kind_traits<Link> =          {"Link",          false, true,  true,  false, false, false};
template <> inline constexpr KindTraits kind_traits<Image> =         {"Image",         true,  false, true,  true,  false, false};
// clang-format on

inline KindTraits traits(const MarkKind& kind) {
  return std::visit([](const auto& k) { return kind_traits<std::decay_t<decltype(k)>>; }, kind);
}

}  // namespace pdfedit
