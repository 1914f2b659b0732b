// Preloaded into the program, it counts the frames the window shows: it stands in for
// glfwSwapBuffers and adds one to a counter in the file CORVEL_FRAME_COUNTER names, which
// bench/compare reads while the program runs.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

static uint64_t* counter;
static void (*swap_buffers)(void*);

static void stop_with(const char* sentence, size_t length) {
  (void)!write(2, sentence, length);
  _exit(70);
}

// Asked to count and unable to: the program stops with a sentence, where counting nothing would
// read as a window that never redraws.
__attribute__((constructor)) static void open_counter(void) {
  static const char kNoCounter[] =
      "frame_counter: the file CORVEL_FRAME_COUNTER names cannot hold the count\n";
  const char* path = getenv("CORVEL_FRAME_COUNTER");
  if (!path) return;
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) stop_with(kNoCounter, sizeof kNoCounter - 1);
  void* shared = MAP_FAILED;
  if (ftruncate(fd, sizeof *counter) == 0)
    shared = mmap(NULL, sizeof *counter, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (shared == MAP_FAILED) stop_with(kNoCounter, sizeof kNoCounter - 1);
  counter = shared;
}

// A frame that was not shown is not counted: without the real swap the count would be a lie
// and the window blank, so the program stops with a sentence instead.
void glfwSwapBuffers(void* window) {
  if (!swap_buffers) swap_buffers = (void (*)(void*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
  if (!swap_buffers) {
    static const char kMissing[] =
        "frame_counter: the window library's glfwSwapBuffers was not found\n";
    stop_with(kMissing, sizeof kMissing - 1);
  }
  swap_buffers(window);
  if (counter) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
}
