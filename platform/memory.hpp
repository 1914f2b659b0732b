#pragma once

// How the process's allocator keeps memory it was given back.

namespace platform {

// Keeps blocks up to 32 MB in the heap and gives freed memory back to the system only past
// 64 MB at the top of it, where the allocator would settle by itself after a while. Its
// starting limits hand each page's scratch (spans, pictures, parsed objects) back to the
// system as the page ends and fault fresh memory in for the next, which cost more than the
// work itself. At most four arenas: with a worker a core drawing pages, each thread's arena
// kept its own scraps after a document closed, and the window grew by 15 % over twenty
// opens; two arenas held it level but slowed the page workers by a third. Called once at
// start-up.
void keep_freed_memory_for_reuse();

// Returns the free memory the allocator kept, in every arena, to the system: for after a large
// piece of work whose memory will not be needed again soon, such as a document just closed.
void give_freed_memory_back();

}  // namespace platform
