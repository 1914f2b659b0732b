/*
 * Adds new drawing to a page through qpdf, either as streams around the page's old content or as a
 * stamp annotation above it. Both routes first fill a resource dictionary through add_resources,
 * then build their streams, and change the page's own entries last. SaveResources carries the
 * object numbers of fonts, opacities and pictures from one page to the next, so one instance has
 * to stay with one QPDF. Exceptions from qpdf come back as a failed status.
 */
#include "pdfedit/save/content_placement.hpp"

#include <zlib.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdio>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/content_streams.hpp"
#include "pdfedit/save/page_attributes.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/save/resource_names.hpp"

namespace pdfedit::save {

namespace {

std::string numbered(const char* prefix, unsigned value) {
  return std::string("/") + prefix + std::to_string(value);
}

// Trailing zeros are trimmed: 12.5 is written as 12.5, not 12.5000.
QPDFObjectHandle real(double value, int places = 4) {
  return QPDFObjectHandle::newReal(value, places, true);
}

std::string deflate(const std::uint8_t* data, std::size_t size) {
  // `bound` goes in as the room available, the worst case for this size, and comes out as the
  // length really used, to which the buffer is then cut.
  uLongf bound = compressBound(size);
  std::string out(bound, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &bound, data, size, 6) != Z_OK) return {};
  out.resize(bound);
  return out;
}

// Fits only samples of 8 bits per channel; the caller's data must already be encoded with
// `filter`.
QPDFObjectHandle image_dictionary(std::uint32_t width, std::uint32_t height,
                                  const char* colour_space, const char* filter) {
  auto dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colour_space));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
  return dict;
}

QPDFObjectHandle add_stream(QPDF& pdf, QPDFObjectHandle dict, std::string data) {
  auto stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceDict(dict);
  // The data are final: a /Filter in the dictionary already describes them.
  stream.replaceStreamData(std::move(data), dict.getKey("/Filter"), QPDFObjectHandle::newNull());
  return stream;  // already indirect: a second number would write the stream twice
}

// The JPEG bytes go into the file as they are, with no decoding and no loss; only the dictionary
// is worked out here.
QPDFObjectHandle add_jpeg(QPDF& pdf, const ImageData& image) {
  const auto header = read_jpeg_header(*image.bytes);
  // The header is the truth: a record's size can be stale or wrong, and readers reject an
  // image whose /Width and /Height disagree with its data.
  const std::uint32_t width = header ? header->width : image.pixel_width;
  const std::uint32_t height = header ? header->height : image.pixel_height;
  const int channels = header ? header->components : 3;
  const char* space = channels == 1 ? "/DeviceGray" : channels == 4 ? "/DeviceCMYK" : "/DeviceRGB";
  auto dict = image_dictionary(width, height, space, "/DCTDecode");
  // Adobe's CMYK JPEGs store their inks inverted, so each channel gets the range 1 to 0: a sample
  // of 255 then means no ink. Four channels can only come from a header that was read, so `header`
  // is set here.
  if (channels == 4 && header->adobe) {
    auto decode = QPDFObjectHandle::newArray();
    for (int i = 0; i < 4; ++i) {
      decode.appendItem(QPDFObjectHandle::newInteger(1));
      decode.appendItem(QPDFObjectHandle::newInteger(0));
    }
    dict.replaceKey("/Decode", decode);
  }
  const auto& bytes = *image.bytes;
  return add_stream(pdf, dict, std::string(bytes.begin(), bytes.end()));
}

// A PDF image has no alpha channel of its own, so the RGBA pixels are split in two. A picture of 2
// by 1 pixels gives 6 bytes of colour and 2 of alpha, its second pixel being read from byte 4.
base::Result<QPDFObjectHandle> add_decoded_picture(QPDF& pdf, const ImageData& image) {
  TRY_ASSIGN(auto picture, decode_picture(*image.bytes));
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  std::vector<std::uint8_t> rgb(count * 3), alpha(count);
  bool translucent = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* px = picture.pixels.data() + 4 * i;
    rgb[3 * i] = px[0];
    rgb[3 * i + 1] = px[1];
    rgb[3 * i + 2] = px[2];
    alpha[i] = px[3];
    translucent |= px[3] != 255;
  }
  std::optional<QPDFObjectHandle> mask;
  // An opaque picture gets no mask; a single pixel with alpha below 255 is enough to need one.
  if (translucent)
    mask = add_stream(
        pdf, image_dictionary(picture.width, picture.height, "/DeviceGray", "/FlateDecode"),
        deflate(alpha.data(), alpha.size()));
  auto dict = image_dictionary(picture.width, picture.height, "/DeviceRGB", "/FlateDecode");
  if (mask) dict.replaceKey("/SMask", *mask);
  return add_stream(pdf, dict, deflate(rgb.data(), rgb.size()));
}

base::Result<QPDFObjGen> picture_object(QPDF& pdf, const ImageData& image,
                                        SaveResources& resources) {
  // Pictures match by the identity of their shared bytes, not by content, so equal bytes loaded
  // twice make two objects.
  for (const auto& cached : resources.picture_cache)
    if (cached.bytes == image.bytes) return cached.object;
  if (!image.bytes) return base::fail("That image could not be read.");
  QPDFObjectHandle object;
  if (image.jpeg) {
    object = add_jpeg(pdf, image);
  } else {
    TRY_ASSIGN(object, add_decoded_picture(pdf, image));
  }
  // Stored only after success, so a failed picture is tried again at its next use. Holding the
  // bytes keeps their address from being reused by another picture, which would then match this
  // entry.
  resources.picture_cache.push_back({image.bytes, object.getObjGen()});
  return object.getObjGen();
}

// A standard font is one object whatever face its key carries, so {2, 7} is looked up as {2, 0}. A
// registered face keeps its full key and gets an object for each face.
QPDFObjGen font_object(QPDF& pdf, const content::FontKey& key, SaveResources& resources) {
  const content::FontKey lookup =
      key.first < fonts::registered_face_font ? content::FontKey{key.first, 0} : key;
  if (auto found = resources.font_objects.find(lookup); found != resources.font_objects.end())
    return found->second;
  QPDFObjGen made;
  if (key.first == fonts::registered_face_font) {
    // A placeholder dictionary, not null: a key that refers to a null object counts as absent
    // and the page would lose its font name before the real font replaces it.
    made = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()).getObjGen();
    // The pair records which object number has to receive the real font for this face; pages
    // already refer to that number.
    resources.reserved_fonts.push_back({key.second, made});
  } else {
    // A standard font is only named, with no font file embedded, since readers supply these fonts
    // themselves.
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    dict.replaceKey("/BaseFont", QPDFObjectHandle::newName(
                                     "/" + std::string(fonts::standard_font_base_name(key.first))));
    dict.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    made = pdf.makeIndirectObject(dict).getObjGen();
  }
  resources.font_objects.emplace(lookup, made);
  return made;
}

// One state serves both fills (/ca) and strokes (/CA). Two decimals hold a whole percentage
// exactly: 35 becomes 0.35.
QPDFObjGen opacity_object(QPDF& pdf, std::uint8_t percent, SaveResources& resources) {
  if (auto found = resources.opacity_states.find(percent); found != resources.opacity_states.end())
    return found->second;
  auto dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
  dict.replaceKey("/ca", real(percent / 100.0, 2));
  dict.replaceKey("/CA", real(percent / 100.0, 2));
  auto made = pdf.makeIndirectObject(dict).getObjGen();
  resources.opacity_states.emplace(percent, made);
  return made;
}

// The result is a copy, so additions to it count only once the caller puts it back under `key`.
// Changing the original in place could alter other pages that share it.
QPDFObjectHandle sub_dictionary(QPDFObjectHandle resources, const char* key) {
  return resolved_dictionary_or_empty(resources.hasKey(key)
                                          ? std::optional<QPDFObjectHandle>(resources.getKey(key))
                                          : std::nullopt);
}

// The page's old content streams as the list to keep between ours.
std::vector<QPDFObjectHandle> old_content(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> out;
  if (!page.hasKey("/Contents")) return out;
  QPDFObjectHandle contents = page.getKey("/Contents");
  // A stream is always an indirect object, so a direct value matters only when it is an array. The
  // test for an array also looks through a reference.
  if (contents.isIndirect()) {
    if (contents.isArray()) {
      for (auto& item : contents.aitems()) out.push_back(item);
    } else {
      out.push_back(contents);
    }
  } else if (contents.isArray()) {
    for (auto& item : contents.aitems()) out.push_back(item);
  }
  return out;
}

// The fonts, opacities and pictures that `content` draws with, stored in `working` under their
// final names. Throws as qpdf does.
base::Status add_resources(QPDF& pdf, QPDFObjectHandle working, const content::PageContent& content,
                           const std::map<std::string, std::string>& renamed,
                           SaveResources& resources) {
  if (!content.fonts.empty()) {
    auto fonts = sub_dictionary(working, "/Font");
    for (const auto& key : content.fonts) {
      const auto object = font_object(pdf, key, resources);
      // The names have to match those the drawing operators use: standard font 3 is KqF3 and
      // registered face 5 is KqE5, unless `renamed` gives another name because that one was taken.
      const auto name = key.first < fonts::registered_face_font ? numbered("KqF", key.first)
                                                                : numbered("KqE", key.second);
      fonts.replaceKey(final_name(renamed, name), pdf.getObject(object));
    }
    working.replaceKey("/Font", fonts);
  }
  if (!content.opacities.empty()) {
    auto states = sub_dictionary(working, "/ExtGState");
    for (auto percent : content.opacities)
      states.replaceKey(final_name(renamed, numbered("KqGS", percent)),
                        pdf.getObject(opacity_object(pdf, percent, resources)));
    working.replaceKey("/ExtGState", states);
  }
  if (!content.pictures.empty()) {
    auto xobjects = sub_dictionary(working, "/XObject");
    for (const auto& picture : content.pictures) {
      // A picture that fails returns at once, with the fonts and opacities already in `working`.
      // That does no harm to the page, since both callers attach `working` only after this
      // function succeeds.
      TRY_ASSIGN(auto object, picture_object(pdf, picture.image, resources));
      xobjects.replaceKey("/" + picture.name, pdf.getObject(object));
    }
    working.replaceKey("/XObject", xobjects);
  }
  return {};
}

}  // namespace

QPDFObjectHandle resolved_dictionary_or_empty(const std::optional<QPDFObjectHandle>& object) {
  if (object) {
    QPDFObjectHandle value = *object;
    // Only the top level is copied; the dictionaries inside are still shared with the original and
    // need a copy of their own before they change.
    if (value.isDictionary()) return value.shallowCopy();
  }
  return QPDFObjectHandle::newDictionary();
}

base::Status place_page_content(QPDF& pdf, QPDFObjGen page_ref, content::PageContent content,
                                SaveResources& resources) {
  if (content.over.empty() && content.under.empty() && content.text_boxes.empty()) return {};
  try {
    QPDFObjectHandle page = pdf.getObject(page_ref);
    // Starts from the resources in force, inherited ones included, because a /Resources entry on
    // the page hides its parent's and the old content would lose its fonts. Working on a copy
    // spares the other pages that inherit the same dictionary.
    auto working =
        resolved_dictionary_or_empty(inherited_page_attribute(pdf, page_ref, "/Resources"));
    // Content flattened by an earlier save keeps the resources its names already point at.
    const auto renamed = rename_taken_resources(working, content);

    TRY(add_resources(pdf, working, content, renamed, resources));

    auto old = old_content(page);
    // Old content that restores more states than it saves would pop our wrapper, and content
    // that leaves states open would keep its transformation over our drawing.
    const auto balance = graphics_state_balance(old);
    // With one extra restore and one open save, `under` ends in two q. The old content pops one
    // and pushes one, and the two Q that open `over` bring the depth back to zero. What
    // `content.under` draws lies outside this wrapper, so a state it left changed would carry into
    // the old content.
    std::string under = content.under + "q\n";
    for (std::uint32_t i = 0; i < balance.extra_restores; ++i) under += "q\n";
    // The newline keeps the old content's last operator apart from our first Q if a reader joins
    // the streams directly.
    std::string over = "\n";
    for (std::uint32_t i = 0; i < balance.open_saves; ++i) over += "Q\n";
    over += "Q\n" + content.over;
    if (!content.text_boxes.empty() && over.back() != '\n') over += '\n';

    auto contents = QPDFObjectHandle::newArray();
    contents.appendItem(new_content_stream(pdf, under));
    for (auto& item : old) contents.appendItem(item);
    contents.appendItem(new_content_stream(pdf, over));
    // Each box has a stream of its own because its description is kept in that stream's
    // dictionary. Boxes come after `over`, so they lie on top, later ones above earlier ones.
    for (const auto& box : content.text_boxes) {
      auto stream = new_content_stream(pdf, "q\n" + box.content + "Q\n");
      stream.getDict().replaceKey("/CorvelTextBox", encoding::utf16_text_string(box.description));
      contents.appendItem(stream);
    }
    // The page changes only here, once every stream and resource exists, so an earlier failure
    // leaves its /Resources and /Contents entries as they were.
    page.replaceKey("/Resources", working);
    page.replaceKey("/Contents", contents);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

base::Status place_drawing_annotation(QPDF& pdf, QPDFObjGen page_ref, content::PageContent drawing,
                                      const Bounds& box, SaveResources& resources) {
  if (drawing.over.empty()) return {};
  try {
    // Makes a new array at each call, so /BBox and /Rect do not share one object.
    auto rect = [&] {
      return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
          real(box.min_x), real(box.min_y), real(box.max_x), real(box.max_y)});
    };
    auto working = QPDFObjectHandle::newDictionary();
    // The dictionary starts empty, so no name can be taken and nothing needs renaming.
    TRY(add_resources(pdf, working, drawing, {}, resources));
    // The drawing keeps its page coordinates: the box is where it lies on the page, so the
    // appearance maps onto the annotation's rectangle unscaled.
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", rect());
    dict.replaceKey("/Resources", working);
    auto appearance = new_content_stream(pdf, drawing.over);
    // The keys are added one by one because the stream's dictionary already holds the /Filter for
    // its compressed data; replacing the whole dictionary would lose it and leave the data
    // unreadable.
    for (const std::string& key : dict.getKeys())
      appearance.getDict().replaceKey(key, dict.getKey(key));
    auto looks = QPDFObjectHandle::newDictionary();
    looks.replaceKey("/N", appearance);

    QPDFObjectHandle page = pdf.getObject(page_ref);
    auto annotation = QPDFObjectHandle::newDictionary();
    annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Stamp"));
    annotation.replaceKey("/Rect", rect());
    annotation.replaceKey("/F", QPDFObjectHandle::newInteger(4));  // printed
    annotation.replaceKey("/P", page);
    annotation.replaceKey("/AP", looks);
    QPDFObjectHandle annots = page.getKey("/Annots");
    // A shared /Annots array would put the drawing on every page that shares it.
    annots = annots.isArray() ? annots.shallowCopy() : QPDFObjectHandle::newArray();
    annots.appendItem(pdf.makeIndirectObject(annotation));
    page.replaceKey("/Annots", annots);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit::save
