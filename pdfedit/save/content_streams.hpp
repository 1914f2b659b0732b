#pragma once

// New content streams, compressed as they are made: one compressor serves every stream of a
// save, where the writer would otherwise set one up (and tear it down) per stream.

#include <string>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace pdfedit::save {

QPDFObjectHandle new_content_stream(QPDF& pdf, const std::string& data);

}  // namespace pdfedit::save
