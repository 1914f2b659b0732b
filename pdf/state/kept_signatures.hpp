#pragma once

// Signatures and initials kept on this computer, and a chosen one made the pending placement.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "base/bytes.hpp"
#include "pdf/state/pending_placement.hpp"
#include "pdfedit/model/signature.hpp"

namespace pdf::state {

struct App;

inline constexpr float kPlacedSignatureWidth = 150;  // points
inline constexpr float kPlacedInitialsWidth = 60;

// Saves a signature for next time, newest first; an equal one moves to the front. Refusals and
// failures are told in the notice; the placement goes ahead regardless.
void keep_signature(App& app, const pdfedit::Signature& signature, bool for_initials);

// Removes the entry at `position` of the kept list; when it cannot be written the entry is put
// back and the notice says so.
void remove_kept_signature(App& app, bool for_initials, std::size_t position);

// The signature as the pending placement, 150 points wide (initials 60); closes the pad window.
void arm_signature_placement(App& app, const pdfedit::Signature& signature, bool for_initials);

// What "Place on the page" of the Certify window hands over.
struct CertificatePlacement {
  std::optional<pdfedit::Signature> signature;
  std::vector<std::string> lines;
  PlacementScope scope = ThisPage{};
};
inline constexpr float kCertificateWidth = 250;  // points
inline constexpr float kCertificateFontSize = 9;

// Keeps `keep` when given, then arms the certificate as a bordered stamp of centred lines with
// the signature on its dotted line, on the pages of its scope.
void place_certificate(App& app, CertificatePlacement placement,
                       const std::optional<pdfedit::Signature>& keep);

// A texture of signature picture bytes, made once while those bytes are shared; none when they
// cannot be decoded (tried again next time) or there is no window to make textures in.
struct SignatureTexture {
  std::weak_ptr<const base::ByteBuffer> bytes;
  ImTextureID texture = nullptr;
};
std::optional<ImTextureID> signature_picture_texture(App& app, const base::SharedBytes& bytes);

}  // namespace pdf::state
