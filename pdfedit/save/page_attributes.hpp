#pragma once

// Read-only helpers over a parsed document's page tree. None fails: a missing or malformed value
// gives the default each one names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/stamping/page_list.hpp"

class QPDF;

namespace pdfedit::save {

// The value as stored (a reference stays a reference) on the page or the nearest of its
// ancestors, looking no higher than a page tree is read.
std::optional<QPDFObjectHandle> inherited_page_attribute(QPDF& pdf, QPDFObjGen page,
                                                         const std::string& key);

// Effective /Rotate, 0..359; not rounded to quarter turns.
std::uint16_t page_rotation(QPDF& pdf, QPDFObjGen page);

std::optional<std::vector<float>> read_rectangle(QPDFObjectHandle object);

// /CropBox, else /MediaBox, normalised (min <= max); [0 0 612 792] when neither is four numbers.
Bounds page_box(QPDF& pdf, QPDFObjGen page);

using pdfedit::page_in_scope;

// The box trimmed by the margins of the sides at which it shows once turned; nothing when less
// than an inch would be left either way.
std::optional<Rect> crop_rectangle(const Bounds& box, std::uint16_t rotation,
                                   const CropSettings& crop);

}  // namespace pdfedit::save
