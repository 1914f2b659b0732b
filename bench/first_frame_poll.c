// Times a window program from its start to the first moment the screen shows a colour: it
// starts the command, reads a few rows of the X screen every millisecond, and prints the seconds
// until enough of its pixels have that colour, then stops the program. Used by bench/compare's
// window rows on a page painted in that colour, so that every viewer is timed the same way.
//   first_frame_poll RED GREEN BLUE TIMEOUT_SECONDS -- COMMAND [ARG ...]
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kRows = 12, kTolerance = 4, kEnough = 200 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int close_to(unsigned long value, int wanted) {
  const int v = (int)(value & 0xff);
  return v >= wanted - kTolerance && v <= wanted + kTolerance;
}

static int matching_pixels(Display* display, Window root, int width, int height, const int rgb[3]) {
  int found = 0;
  for (int row = 1; row <= kRows; ++row) {
    XImage* image =
        XGetImage(display, root, 0, height * row / (kRows + 1), (unsigned)width, 1, AllPlanes,
                  ZPixmap);
    if (!image) continue;
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, 0);
      if (close_to(pixel >> 16, rgb[0]) && close_to(pixel >> 8, rgb[1]) && close_to(pixel, rgb[2]))
        ++found;
    }
    XDestroyImage(image);
  }
  return found;
}

static void stop(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(child, NULL, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, NULL, 0);
}

int main(int argc, char** argv) {
  if (argc < 7 || strcmp(argv[5], "--") != 0) {
    fprintf(stderr, "usage: first_frame_poll RED GREEN BLUE TIMEOUT -- COMMAND [ARG ...]\n");
    return 64;
  }
  const int rgb[3] = {atoi(argv[1]), atoi(argv[2]), atoi(argv[3])};
  const double timeout = atof(argv[4]);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "first_frame_poll: no X display\n");
    return 69;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  if (matching_pixels(display, root, width, height, rgb) >= kEnough) {
    fprintf(stderr, "first_frame_poll: the screen shows the colour before the program starts\n");
    return 65;
  }
  const double start = now();
  const pid_t child = fork();
  if (child < 0) return 71;
  if (child == 0) {
    execvp(argv[6], argv + 6);
    _exit(127);
  }
  for (;;) {
    if (matching_pixels(display, root, width, height, rgb) >= kEnough) {
      printf("%.4f\n", now() - start);
      fflush(stdout);
      stop(child);
      return 0;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "first_frame_poll: %s ended before showing the colour\n", argv[6]);
      return 1;
    }
    if (now() - start > timeout) {
      fprintf(stderr, "first_frame_poll: %s showed no such colour in %g s\n", argv[6], timeout);
      stop(child);
      return 2;
    }
    usleep(1000);
  }
}
