/*
 * Declares the stream operators that let a test write a model value straight into a message. They
 * are also what print.cpp builds on: its templates look up the printer of a nested value among
 * these declarations, so the definitions there may stand in any order. A new model type is
 * declared here first and then defined there. Only <iosfwd> is included, so code that does the
 * streaming must include <ostream> or another full stream header itself.
 */
#pragma once

// Debug printing of the edit model for test failure messages: the type or variant name, then
// each field's name and value in declaration order. Nothing the user sees depends on it.

#include <iosfwd>

#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"
#include "pdfedit/model/signature.hpp"

namespace pdfedit {

std::ostream& operator<<(std::ostream& os, const Point& v);
// Even the fonts without fields need a printer each, because a FontChoice is printed through the
// operator that takes exactly the type it holds.
std::ostream& operator<<(std::ostream& os, const Helvetica& v);
std::ostream& operator<<(std::ostream& os, const Times& v);
std::ostream& operator<<(std::ostream& os, const Courier& v);
std::ostream& operator<<(std::ostream& os, const Embedded& v);
std::ostream& operator<<(std::ostream& os, const FontChoice& v);
std::ostream& operator<<(std::ostream& os, const TextRun& v);
// A scoped enum does not convert to a number by itself, so without an overload such as this one,
// streaming it would not compile.
std::ostream& operator<<(std::ostream& os, TextAlign v);
std::ostream& operator<<(std::ostream& os, StampAlign v);
std::ostream& operator<<(std::ostream& os, ShapeKind v);
std::ostream& operator<<(std::ostream& os, CheckStyle v);
std::ostream& operator<<(std::ostream& os, const StampSignature& v);
std::ostream& operator<<(std::ostream& os, const ImageData& v);
std::ostream& operator<<(std::ostream& os, ReviewState v);
std::ostream& operator<<(std::ostream& os, const NotePopup& v);
std::ostream& operator<<(std::ostream& os, const Reply& v);
std::ostream& operator<<(std::ostream& os, const ReviewNote& v);
std::ostream& operator<<(std::ostream& os, const Thread& v);
std::ostream& operator<<(std::ostream& os, FieldKind v);
std::ostream& operator<<(std::ostream& os, const Field& v);

std::ostream& operator<<(std::ostream& os, const TextEdit& v);
std::ostream& operator<<(std::ostream& os, const FormField& v);
std::ostream& operator<<(std::ostream& os, const TextBox& v);
std::ostream& operator<<(std::ostream& os, const Highlight& v);
std::ostream& operator<<(std::ostream& os, const Strikethrough& v);
std::ostream& operator<<(std::ostream& os, const Ink& v);
std::ostream& operator<<(std::ostream& os, const Checkbox& v);
std::ostream& operator<<(std::ostream& os, const Shape& v);
std::ostream& operator<<(std::ostream& os, const Stamp& v);
std::ostream& operator<<(std::ostream& os, const Comment& v);
std::ostream& operator<<(std::ostream& os, const Redact& v);
std::ostream& operator<<(std::ostream& os, const Link& v);
std::ostream& operator<<(std::ostream& os, const Image& v);
// MarkKind is an alias of a std::variant, yet `os << kind` finds this from other namespaces as
// well: argument-dependent lookup also searches the namespaces of a template's type arguments,
// here pdfedit.
std::ostream& operator<<(std::ostream& os, const MarkKind& v);
std::ostream& operator<<(std::ostream& os, const Mark& v);

std::ostream& operator<<(std::ostream& os, const Bookmark& v);
std::ostream& operator<<(std::ostream& os, PageLabelStyle v);
std::ostream& operator<<(std::ostream& os, const PageLabelRange& v);
std::ostream& operator<<(std::ostream& os, const DocInfo& v);
std::ostream& operator<<(std::ostream& os, PageScope v);
std::ostream& operator<<(std::ostream& os, const CropSettings& v);
std::ostream& operator<<(std::ostream& os, StampPosition v);
std::ostream& operator<<(std::ostream& os, const PageNumbers& v);
std::ostream& operator<<(std::ostream& os, const BatesNumbers& v);
std::ostream& operator<<(std::ostream& os, const Watermark& v);
std::ostream& operator<<(std::ostream& os, const HeaderFooter& v);
std::ostream& operator<<(std::ostream& os, const PageBackground& v);
std::ostream& operator<<(std::ostream& os, const PageStampOptions& v);
std::ostream& operator<<(std::ostream& os, const DocumentEdits& v);

std::ostream& operator<<(std::ostream& os, const FilePage& v);
std::ostream& operator<<(std::ostream& os, const Blank& v);
std::ostream& operator<<(std::ostream& os, const PageOrigin& v);
std::ostream& operator<<(std::ostream& os, const PageEntry& v);

namespace signature {
std::ostream& operator<<(std::ostream& os, const Strokes& v);
// Shares its name with saved_signature::Picture below; they are different types, and overload
// resolution keeps them apart by the parameter's namespace.
std::ostream& operator<<(std::ostream& os, const Picture& v);
}  // namespace signature
std::ostream& operator<<(std::ostream& os, const Signature& v);
namespace saved_signature {
std::ostream& operator<<(std::ostream& os, const Drawn& v);
std::ostream& operator<<(std::ostream& os, const Picture& v);
}  // namespace saved_signature
std::ostream& operator<<(std::ostream& os, const SavedSignature& v);

}  // namespace pdfedit
