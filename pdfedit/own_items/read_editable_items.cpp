#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdfedit {

// Placeholder until the reader of our own annotations lands: a file holds none of them.
EditableItems read_editable_items(const base::SharedBytes&, bool) { return {}; }

}  // namespace pdfedit
