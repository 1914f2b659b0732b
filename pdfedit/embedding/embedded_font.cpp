/*
 * Turns what the pages recorded about one face into the linked objects of a composite PDF font.
 * The caller takes a record from font_use_for_face and hands it to write_embedded_font, which has
 * build_font_subset produce the data and then builds the objects from the inside out, since each
 * outer dictionary refers to inner ones. The choice between CFF and TrueType outlines has to agree
 * across the font file, the descriptor and the CID font.
 */
#include "pdfedit/embedding/embedded_font.hpp"

#include <zlib.h>

#include <qpdf/QPDF.hh>

#include "pdfedit/embedding/font_subset.hpp"

namespace pdfedit::embedding {

namespace {

using Object = QPDFObjectHandle;

// A flate stream whose data are already compressed, so the save's final pass leaves them.
Object compressed_stream(QPDF& pdf, std::string_view data, Object dict) {
  // compressBound gives the largest possible output, so the buffer is big enough; compress2
  // replaces size with the length written, and the resize below cuts the string to it.
  uLongf size = compressBound(data.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  packed.resize(size);
  // A new stream is already an indirect object, under the next free number.
  auto stream = Object::newStream(&pdf);
  // The dictionary goes in before the data because replaceStreamData sets the filter and length
  // entries in it.
  stream.replaceDict(dict);
  stream.replaceStreamData(packed, Object::newName("/FlateDecode"), Object::newNull());
  return stream;
}

Object integers(const auto& values) {
  auto array = Object::newArray();
  for (const auto value : values) array.appendItem(Object::newInteger(value));
  return array;
}

}  // namespace

fonts::EmbeddedFontUse font_use_for_face(const fonts::FontUseMap& usage, std::uint32_t face) {
  auto found = usage.find(face);
  return found == usage.end() ? fonts::new_font_use() : found->second;
}

base::Result<Object> write_embedded_font(QPDF& pdf, std::uint32_t face,
                                         const fonts::EmbeddedFontUse& use) {
  try {
    // Subsetting comes before the first object is created, so a face that fails here leaves the
    // document unchanged.
    auto subset = build_font_subset(face, use);
    if (!subset) return base::fail("A font this file uses could not be read.");
    const Object name = Object::newName("/" + subset->font_name);

    auto file_dict = Object::newDictionary();
    file_dict.replaceKey("/Filter", Object::newName("/FlateDecode"));
    // The size before compression, unlike the stream's own /Length.
    file_dict.replaceKey("/Length1",
                         Object::newInteger(static_cast<long long>(subset->font_program.size())));
    if (subset->cff_outlines) file_dict.replaceKey("/Subtype", Object::newName("/OpenType"));
    const Object file = compressed_stream(pdf, base::as_text(subset->font_program), file_dict);

    auto descriptor = Object::newDictionary();
    descriptor.replaceKey("/Type", Object::newName("/FontDescriptor"));
    descriptor.replaceKey("/FontName", name);
    descriptor.replaceKey("/Flags", Object::newInteger(static_cast<long long>(subset->flags)));
    descriptor.replaceKey("/FontBBox", integers(subset->bbox));
    // At most two decimals with trailing zeros dropped, so -11.50 is written as -11.5.
    descriptor.replaceKey("/ItalicAngle", Object::newReal(subset->italic_angle, 2, true));
    descriptor.replaceKey("/Ascent", Object::newInteger(subset->ascent));
    descriptor.replaceKey("/Descent", Object::newInteger(subset->descent));
    descriptor.replaceKey("/CapHeight", Object::newInteger(subset->cap_height));
    // The same stem width for every face; it is not measured from the outlines.
    descriptor.replaceKey("/StemV", Object::newInteger(80));
    descriptor.replaceKey(subset->cff_outlines ? "/FontFile3" : "/FontFile2", file);
    const Object descriptor_ref = pdf.makeIndirectObject(descriptor);

    auto system_info = Object::newDictionary();
    system_info.replaceKey("/Registry", Object::newString("Adobe"));
    system_info.replaceKey("/Ordering", Object::newString("Identity"));
    system_info.replaceKey("/Supplement", Object::newInteger(0));
    // /W pairs a first CID with a run of widths: 500 and 600 become [0 [500 600]], so CID 0 is 500
    // wide and CID 1 is 600.
    auto widths = Object::newArray();
    widths.appendItem(Object::newInteger(0));
    widths.appendItem(integers(subset->widths));
    auto cid_font = Object::newDictionary();
    cid_font.replaceKey("/Type", Object::newName("/Font"));
    cid_font.replaceKey("/Subtype",
                        Object::newName(subset->cff_outlines ? "/CIDFontType0" : "/CIDFontType2"));
    cid_font.replaceKey("/BaseFont", name);
    cid_font.replaceKey("/CIDSystemInfo", system_info);
    cid_font.replaceKey("/FontDescriptor", descriptor_ref);
    cid_font.replaceKey("/W", widths);
    // A CFF subset is CID-keyed already; only TrueType needs CIDs read as glyph ids.
    if (!subset->cff_outlines) cid_font.replaceKey("/CIDToGIDMap", Object::newName("/Identity"));
    const Object cid_ref = pdf.makeIndirectObject(cid_font);

    auto cmap_dict = Object::newDictionary();
    cmap_dict.replaceKey("/Filter", Object::newName("/FlateDecode"));
    const Object cmap = compressed_stream(pdf, subset->to_unicode, cmap_dict);

    auto type0 = Object::newDictionary();
    type0.replaceKey("/Type", Object::newName("/Font"));
    type0.replaceKey("/Subtype", Object::newName("/Type0"));
    type0.replaceKey("/BaseFont", name);
    // Identity-H takes each two-byte code as the CID, so code 0003 on a page selects subset glyph
    // 3.
    type0.replaceKey("/Encoding", Object::newName("/Identity-H"));
    auto descendants = Object::newArray();
    descendants.appendItem(cid_ref);
    type0.replaceKey("/DescendantFonts", descendants);
    type0.replaceKey("/ToUnicode", cmap);
    return type0;
  } catch (const std::exception&) {
    return base::fail("A font this file uses could not be read.");
  }
}

}  // namespace pdfedit::embedding
