#include "pdfedit/stamping/page_stamps.hpp"

namespace pdfedit {

// Stand-in until page stamping lands: no stamp is drawn yet.
void stamp_pages(const DocumentEdits&, content::PageContent&, const PageGeometry&, std::uint64_t,
                 std::uint64_t) {}

}  // namespace pdfedit
