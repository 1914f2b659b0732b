#pragma once

// Readers of a PDF's interactive-form tree, shared by the field detector and the writer of
// values at save.
//
// A form field is a dictionary with a partial name `T`; fields nest through `Parent`, and a
// widget (the annotation drawn on a page) is either the field itself or a kid without `T`.
// Attributes such as `FT` and `Ff` are inherited down the chain. For example a widget
// << /Parent 7 0 R /Rect [...] >> under << /T (Client) /Kids [...] >> under
// << /T (Name) /FT /Tx >> ... is read top down, so a widget `Name` under `Client` is named
// "Client.Name". None of these readers fails: a missing key, a value of the wrong kind, a
// reference that does not resolve or a cyclic chain counts as absent, and every walk stops
// after 16 dictionaries.

#include <optional>
#include <string>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace pdfedit::forms {

inline constexpr int kFieldChainLimit = 16;

// The partial names from the topmost ancestor down, joined with "."; empty when none has one.
std::string full_field_name(QPDF& pdf, QPDFObjectHandle dictionary);

// The value of the key in the first dictionary of the chain that holds it (resolved).
std::optional<QPDFObjectHandle> inherited_field_attribute(QPDF& pdf, QPDFObjectHandle dictionary,
                                                          const std::string& key);

// The font size the field's default appearance (its own /DA, inherited, or the form's) sets
// with Tf: 0 asks for the value to be sized to the field. None when no /DA sets one.
std::optional<float> appearance_font_size(QPDF& pdf, QPDFObjectHandle widget);

// The size of an auto-sized value, as other readers draw it: a single line fills the field's
// height inside its border, and shrinks to fit `value` across when that is given; multi-line
// text starts at 12 points.
float auto_font_size(QPDF& pdf, QPDFObjectHandle widget, float width, float height, bool multiline,
                     std::string_view value = {});

// The first name of the widget's normal appearances that is not "Off", without the slash.
std::optional<std::string> checkbox_on_state_name(QPDF& pdf, QPDFObjectHandle widget);

}  // namespace pdfedit::forms
