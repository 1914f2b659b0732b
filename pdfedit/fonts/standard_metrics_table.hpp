#pragma once
// The generated tables behind standard_metrics.hpp (scripts/gen-font-metrics).
#include <cstdint>
#include <span>

#include "pdfedit/fonts/standard_metrics.hpp"

namespace pdfedit::fonts::detail {

extern const std::uint16_t standard_width_table[7][256];
extern const std::span<const KernPair> standard_kern_tables[7];

}  // namespace pdfedit::fonts::detail
