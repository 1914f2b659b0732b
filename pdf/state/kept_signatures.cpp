/*
 * Moves signatures between the kept lists in the settings, the pending placement that waits for a
 * page, and the textures that show them. A changed list goes to save_settings at once, and
 * refusals and failures reach the user through the frame's notice. Arming a signature or
 * certificate replaces whatever placement was pending. Textures are cached by the identity of the
 * picture's bytes.
 */
#include "pdf/state/kept_signatures.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <limits>

#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/state/app.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/signatures/picture_cleaning.hpp"
#include "pdfedit/signatures/strokes.hpp"
#include "pdfedit/textbox/layout.hpp"

namespace pdf::state {

namespace {

namespace saved = pdfedit::saved_signature;

// Only the bytes of a picture are kept, not its pixel size.
pdfedit::SavedSignature to_saved(const pdfedit::Signature& signature) {
  if (const auto* picture = std::get_if<pdfedit::signature::Picture>(&signature))
    return saved::Picture{picture->image.bytes};
  return saved::Drawn{std::get<pdfedit::signature::Strokes>(signature).strokes};
}

std::vector<pdfedit::SavedSignature>& kept_list(App& app, bool for_initials) {
  return for_initials ? app.settings.initials : app.settings.signatures;
}

int max_texture_side() {
  static const int side = [] {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Asked once and kept for the whole run; when the query gives no size, 2048 is used.
    return size > 0 ? static_cast<int>(size) : 2048;
  }();
  return side;
}

}  // namespace

void keep_signature(App& app, const pdfedit::Signature& signature, bool for_initials) {
  const pdfedit::SavedSignature entry = to_saved(signature);
  auto& list = kept_list(app, for_initials);
  // Taken out before the count, so an equal entry can move to the front of a full list.
  std::erase(list, entry);
  if (list.size() >= shell::MAX_KEPT_SIGNATURES) {
    app.frame.notice = "Not saved for next time: " + std::to_string(shell::MAX_KEPT_SIGNATURES) +
                       " are saved already. It is still on the page.";
    return;
  }
  list.insert(list.begin(), entry);
  if (!shell::save_settings(app.settings))
    app.frame.notice = "Could not save it for next time. It is still on the page.";
}

void remove_kept_signature(App& app, bool for_initials, std::size_t position) {
  auto& list = kept_list(app, for_initials);
  if (position >= list.size()) return;
  // Held back so that a failed write can put it in its old place.
  pdfedit::SavedSignature entry = std::move(list[position]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
  if (!shell::save_settings(app.settings)) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    app.frame.notice = "Could not remove it, please try again.";
  }
}

void arm_signature_placement(App& app, const pdfedit::Signature& signature, bool for_initials) {
  const float width = for_initials ? kPlacedInitialsWidth : kPlacedSignatureWidth;
  if (const auto* picture = std::get_if<pdfedit::signature::Picture>(&signature)) {
    // Keeps the picture's proportions: 300 by 100 pixels at 150 points wide gives a height of 50.
    // A pixel width of 0 counts as 1 to avoid dividing by it.
    const float height = static_cast<float>(picture->image.pixel_height) * width /
                         static_cast<float>(std::max<std::uint32_t>(picture->image.pixel_width, 1));
    app.per_document.pending_placement = placement::Picture{picture->image, width, height};
  } else {
    pdfedit::signatures::SizedStrokes sized = pdfedit::signatures::strokes_at_width(
        std::get<pdfedit::signature::Strokes>(signature).strokes, width);
    app.per_document.pending_placement =
        placement::Strokes{std::move(sized.strokes), width, sized.height};
  }
  // The pad closes last, so a signature that lives in it has been copied by then.
  if (app.dialogs.open_pad) {
    drop_signature_pad(*app.dialogs.open_pad);
    app.dialogs.open_pad.reset();
  }
  // Not set_tool: that would drop the placement just made.
  app.editing.tool = Tool::Signature;
}

void place_certificate(App& app, CertificatePlacement certificate,
                       const std::optional<pdfedit::Signature>& keep) {
  if (keep) keep_signature(app, *keep, false);
  // Measured without a height limit, and before `certificate.lines` is moved away below.
  const pdfedit::textbox::TextBoxLayout layout =
      pdfedit::textbox::layout_text_box(certificate.lines, kCertificateFontSize, kCertificateWidth,
                                        std::numeric_limits<float>::max(), true, false);
  // Counts the laid-out lines: with padding 4 and line height 11, five lines give 2 * 4 + 11 * 5 =
  // 63 points.
  const float height =
      2 * layout.padding + layout.line_height * static_cast<float>(layout.lines.size());
  placement::Stamp stamp;
  stamp.lines = std::move(certificate.lines);
  if (certificate.signature) {
    if (const auto* picture = std::get_if<pdfedit::signature::Picture>(&*certificate.signature)) {
      stamp.picture = picture->image;
    } else {
      stamp.signature = pdfedit::signatures::normalize_strokes(
          std::get<pdfedit::signature::Strokes>(*certificate.signature).strokes);
    }
  }
  stamp.size = placement::FixedSize{kCertificateWidth, height};
  stamp.font_size = kCertificateFontSize;
  stamp.color = {0, 0, 0};
  stamp.border = true;
  stamp.align = pdfedit::StampAlign::Centre;
  stamp.bold_first = false;
  // The scope is kept apart from the stamp, and the tool in use is left as it is.
  app.editing.placement_scope = certificate.scope;
  app.per_document.pending_placement = std::move(stamp);
}

std::optional<ImTextureID> signature_picture_texture(App& app, const base::SharedBytes& bytes) {
  if (!bytes) return std::nullopt;
  auto& cache = app.render.signature_textures;
  // Textures of pictures nobody shares any more go first, so an address used again never
  // finds the texture of the bytes that were there before.
  std::erase_if(cache, [&](const SignatureTexture& entry) {
    if (!entry.bytes.expired()) return false;
    if (app.desktop.shell && entry.texture) app.desktop.shell->free_texture(entry.texture);
    return true;
  });
  for (const SignatureTexture& entry : cache) {
    // Compares buffers, not contents: equal pictures in two buffers get a texture each.
    if (entry.bytes.lock() == bytes) return entry.texture;
  }
  if (!app.desktop.shell) return std::nullopt;
  base::Result<pdfedit::RgbaImage> decoded = pdfedit::save::decode_picture(*bytes);
  if (!decoded) return std::nullopt;
  // OpenGL refuses textures larger than its limit, so a larger picture is scaled down first.
  const pdfedit::RgbaImage image = pdfedit::signatures::reduce_to_fit(*decoded, max_texture_side());
  ImTextureID texture = app.desktop.shell->create_texture(image.width, image.height, image.pixels);
  if (!texture) return std::nullopt;
  // The cache holds a weak reference, so it does not keep the bytes alive itself.
  cache.push_back({bytes, texture});
  return texture;
}

}  // namespace pdf::state
