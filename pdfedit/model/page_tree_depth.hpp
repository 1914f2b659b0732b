#pragma once

namespace pdfedit {

// How many nodes deep a page tree is read. The open, the outline, the save and inserted pages
// stop at the same depth, so that a page one of them reaches every other reaches too.
inline constexpr int kPageTreeDepth = 256;

}  // namespace pdfedit
