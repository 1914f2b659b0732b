#pragma once

// The mark a real check box shows when ticked, so the screen draws what the saved file shows.
//
// A check box is drawn by its own appearance for the on state, /AP /N /<on>: a small content
// stream that usually shows one character, for example
//   BT /ZaDb 8 Tf 1 1 Td (4) Tj ET            a ZapfDingbats '4', a check mark
//   BT /F5 11 Tf 1 1 Td <01> Tj ET            code 1 of a subset font whose /ToUnicode maps
//                                             <01> to U+2713, a check mark too
// /MK /CA holds the ZapfDingbats character a reader would draw the box with if it made the
// appearance itself; makers do not always keep the two alike (an office suite writes CA "8", a
// cross, beside an appearance that draws U+2713), and the appearance is what other readers show.

#include <cstdint>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace pdfedit::forms {

// The ZapfDingbats character the widget's on-state appearance shows (a code of a ZapfDingbats
// font as it is, of another font through its /ToUnicode map), else its /MK /CA when that is one
// character, else 0. Never throws; streams over 256 KB are not read.
char widget_tick_symbol(QPDF& pdf, QPDFObjectHandle widget);

// The mark a ticked real check box shows, from its ZapfDingbats character. None, or a character
// with no shape here, shows a check mark, the mark form makers draw by default.
enum class TickShape : std::uint8_t { Check, Cross, Disc, Square, Diamond, Star };
TickShape tick_shape(char tick_symbol);

}  // namespace pdfedit::forms
