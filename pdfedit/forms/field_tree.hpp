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

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace pdfedit::forms {

inline constexpr int kFieldChainLimit = 16;

// The partial names from the topmost ancestor down, joined with "."; empty when none has one.
std::string full_field_name(QPDF& pdf, QPDFObjectHandle dictionary);

// The value of the key in the first dictionary of the chain that holds it (resolved).
std::optional<QPDFObjectHandle> inherited_field_attribute(QPDF& pdf, QPDFObjectHandle dictionary,
                                                          const std::string& key);

// The first name of the widget's normal appearances that is not "Off", without the slash.
std::optional<std::string> checkbox_on_state_name(QPDF& pdf, QPDFObjectHandle widget);

}  // namespace pdfedit::forms
