#pragma once

// Signatures chosen for placing, and those kept between runs.

#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit {

namespace signature {
struct Strokes {
  std::vector<Stroke> strokes;
  bool operator==(const Strokes&) const = default;
};
struct Picture {
  ImageData image;
  bool operator==(const Picture&) const = default;
};
}  // namespace signature

// The signature or initials chosen in the signature window and handed on for placing.
using Signature = std::variant<signature::Strokes, signature::Picture>;

namespace saved_signature {
// The strokes as the pad gave them, without an aspect.
struct Drawn {
  std::vector<Stroke> strokes;
  bool operator==(const Drawn&) const = default;
};
// A picture file's complete bytes, kept and written back unchanged.
struct Picture {
  base::SharedBytes bytes;
  bool operator==(const Picture& other) const { return base::same_bytes(bytes, other.bytes); }
};
}  // namespace saved_signature

// A kept signature or set of initials of the settings.
using SavedSignature = std::variant<saved_signature::Drawn, saved_signature::Picture>;

}  // namespace pdfedit
