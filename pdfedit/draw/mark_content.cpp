#include "pdfedit/draw/mark_content.hpp"

namespace pdfedit::draw {

// Stand-in until mark drawing lands: marks add nothing to the page yet.
void write_mark_content(save::PageContent&, const Mark&, std::uint64_t&) {}

}  // namespace pdfedit::draw
