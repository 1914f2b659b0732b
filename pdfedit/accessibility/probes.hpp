#pragma once

// Three small questions the accessibility check asks of a parsed document: is this entry a
// dictionary, is this entry true, and does this content stream show text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdfedit {

// The dictionary `key` of `dict` holds, a reference followed; nothing for a missing key, a
// reference to a missing object, or any other kind of value. qpdf's handles carry the document
// they came from, so they follow references themselves.
std::optional<QPDFObjectHandle> dictionary_entry_resolved(QPDFObjectHandle dict,
                                                          const std::string& key);

// True only for the boolean true: the name /true, a number or a dangling reference are false.
bool boolean_entry_resolved(QPDFObjectHandle dict, const std::string& key);

// Whether decoded content-stream bytes show text inside a text object (BT ... ET). Tokens are
// split at white space alone, so "BT/F1" is not BT, and an operand written against its operator,
// as in "(x)Tj", still counts.
bool content_shows_text(std::span<const std::uint8_t> content);

}  // namespace pdfedit
