#pragma once

// What a screen reader will miss in a PDF: six checks on its bytes, each passed, failed or not
// needed, with the pages a failed check names.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.hpp"

namespace pdfedit {

enum class AccessibilityStatus : std::uint8_t { Failed = 0, Passed = 1, NotNeeded = 2 };

// In report order.
enum class AccessibilityCheckKind : std::uint8_t {
  Title = 0,
  Language = 1,
  Tags = 2,
  ReadableText = 3,
  Bookmarks = 4,
  TabOrder = 5,
};

struct AccessibilityCheck {
  std::vector<std::uint64_t> pages;  // counted from 1; Readable text and Tab order only
  AccessibilityStatus status = AccessibilityStatus::Failed;
  AccessibilityCheckKind kind = AccessibilityCheckKind::Title;
  bool operator==(const AccessibilityCheck&) const = default;
};

struct AccessibilityReport {
  std::vector<AccessibilityCheck> checks;  // the six, in kind order
  bool operator==(const AccessibilityReport&) const = default;
};

// A document of more pages than this needs bookmarks.
inline constexpr std::uint64_t kPagesWithoutBookmarks = 20;

// The six checks on `bytes`; nothing when they do not load. Missing or mistyped entries count as
// absent.
std::optional<AccessibilityReport> accessibility_report(const base::SharedBytes& bytes);

}  // namespace pdfedit
