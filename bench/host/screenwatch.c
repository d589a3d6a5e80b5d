/* screenwatch: tells when a screen is drawn, from the X display itself.
 *
 *   screenwatch capture REF COUNT INTERVAL_MS
 *     Reads a band of rows across the screen COUNT times and writes REF: the pixels
 *     that stayed the same in every reading (animated parts drop out).
 *   screenwatch wait REF TIMEOUT_MS [SHARE]
 *     Polls the same rows until SHARE (default 0.99) of REF's steady pixels match, and
 *     0.97 of its detail (steady pixels not in its three commonest colours: text, icons,
 *     borders), so a plain background of the right colours never counts as drawn.
 *     Prints the CLOCK_MONOTONIC time of that reading in nanoseconds.
 *
 * Only a few rows are read per poll, so polling costs little CPU next to the
 * program being measured. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kRows = 24, kTolerance = 20 };

typedef struct {
  int width, height;
  int ys[kRows];
} geometry;

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void sleep_ms(int ms) {
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static geometry screen_geometry(Display* d) {
  geometry g;
  g.width = DisplayWidth(d, DefaultScreen(d));
  g.height = DisplayHeight(d, DefaultScreen(d));
  for (int i = 0; i < kRows; i++) g.ys[i] = (int)((i + 0.5) * g.height / kRows);
  return g;
}

/* Fills rgb (width * kRows * 3 bytes). */
static void read_rows(Display* d, const geometry* g, unsigned char* rgb) {
  Window root = DefaultRootWindow(d);
  for (int r = 0; r < kRows; r++) {
    XImage* img = XGetImage(d, root, 0, g->ys[r], (unsigned)g->width, 1, AllPlanes, ZPixmap);
    if (!img) {
      memset(rgb + (size_t)r * g->width * 3, 0, (size_t)g->width * 3);
      continue;
    }
    for (int x = 0; x < g->width; x++) {
      unsigned long p = XGetPixel(img, x, 0);
      unsigned char* o = rgb + ((size_t)r * g->width + x) * 3;
      o[0] = (p >> 16) & 0xff;
      o[1] = (p >> 8) & 0xff;
      o[2] = p & 0xff;
    }
    XDestroyImage(img);
  }
}

static int close_to(const unsigned char* a, const unsigned char* b, int tolerance) {
  for (int c = 0; c < 3; c++) {
    if (abs((int)a[c] - (int)b[c]) > tolerance) return 0;
  }
  return 1;
}

static int capture(Display* d, const char* out, int count, int interval) {
  geometry g = screen_geometry(d);
  size_t n = (size_t)g.width * kRows;
  unsigned char* first = malloc(n * 3);
  unsigned char* next = malloc(n * 3);
  unsigned char* steady = malloc(n);
  read_rows(d, &g, first);
  memset(steady, 1, n);
  for (int i = 1; i < count; i++) {
    sleep_ms(interval);
    read_rows(d, &g, next);
    for (size_t p = 0; p < n; p++) {
      if (!close_to(first + p * 3, next + p * 3, 4)) steady[p] = 0;
    }
  }
  FILE* f = fopen(out, "wb");
  if (!f) return 2;
  fwrite(&g, sizeof g, 1, f);
  fwrite(first, 3, n, f);
  fwrite(steady, 1, n, f);
  fclose(f);
  size_t kept = 0;
  for (size_t p = 0; p < n; p++) kept += steady[p];
  fprintf(stderr, "screenwatch: %zu of %zu pixels steady\n", kept, n);
  return 0;
}

static int by_value(const void* a, const void* b) {
  const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y;
}

/* Marks the steady pixels whose colour is not among the three commonest. */
static void mark_detail(const unsigned char* rgb, const unsigned char* steady, size_t n,
                        unsigned char* detail) {
  uint32_t* colours = malloc(n * sizeof *colours);
  size_t m = 0;
  for (size_t p = 0; p < n; p++) {
    if (steady[p]) colours[m++] = (uint32_t)rgb[p * 3] << 16 | rgb[p * 3 + 1] << 8 | rgb[p * 3 + 2];
  }
  qsort(colours, m, sizeof *colours, by_value);
  uint32_t top[3] = {0, 0, 0};
  size_t top_count[3] = {0, 0, 0};
  for (size_t i = 0; i < m;) {
    size_t j = i;
    while (j < m && colours[j] == colours[i]) j++;
    const size_t run = j - i;
    for (int k = 0; k < 3; k++) {
      if (run > top_count[k]) {
        for (int q = 2; q > k; q--) {
          top[q] = top[q - 1];
          top_count[q] = top_count[q - 1];
        }
        top[k] = colours[i];
        top_count[k] = run;
        break;
      }
    }
    i = j;
  }
  for (size_t p = 0; p < n; p++) {
    const uint32_t c = (uint32_t)rgb[p * 3] << 16 | rgb[p * 3 + 1] << 8 | rgb[p * 3 + 2];
    int plain = 0;
    for (int k = 0; k < 3; k++) plain |= top_count[k] && c == top[k];
    detail[p] = steady[p] && !plain;
  }
  free(colours);
}

static int wait_for(Display* d, const char* ref, int timeout_ms, double share) {
  geometry g;
  FILE* f = fopen(ref, "rb");
  if (!f || fread(&g, sizeof g, 1, f) != 1) return 2;
  geometry here = screen_geometry(d);
  if (here.width != g.width || here.height != g.height) {
    fprintf(stderr, "screenwatch: screen size differs from the reference\n");
    return 2;
  }
  size_t n = (size_t)g.width * kRows;
  unsigned char* want = malloc(n * 3);
  unsigned char* steady = malloc(n);
  unsigned char* seen = malloc(n * 3);
  if (fread(want, 3, n, f) != n || fread(steady, 1, n, f) != n) return 2;
  fclose(f);
  unsigned char* detail = malloc(n);
  mark_detail(want, steady, n, detail);
  size_t total = 0, details = 0;
  for (size_t p = 0; p < n; p++) {
    total += steady[p];
    details += detail[p];
  }
  const int64_t deadline = now_ns() + (int64_t)timeout_ms * 1000000LL;
  double best = 0;
  while (now_ns() < deadline) {
    const int64_t at = now_ns();
    read_rows(d, &g, seen);
    size_t hit = 0, detail_hit = 0;
    for (size_t p = 0; p < n; p++) {
      if (steady[p] && close_to(want + p * 3, seen + p * 3, kTolerance)) {
        hit++;
        detail_hit += detail[p];
      }
    }
    const double got = total ? (double)hit / (double)total : 0;
    const double got_detail = details ? (double)detail_hit / (double)details : 0;
    if (got > best) best = got;
    if (got >= share && got_detail >= 0.97) {
      printf("%lld\n", (long long)at);
      return 0;
    }
    sleep_ms(5);
  }
  fprintf(stderr, "screenwatch: timed out, best match %.3f\n", best);
  return 1;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "screenwatch: cannot open the display\n");
    return 2;
  }
  if (argc == 5 && strcmp(argv[1], "capture") == 0) {
    return capture(d, argv[2], atoi(argv[3]), atoi(argv[4]));
  }
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "wait") == 0) {
    return wait_for(d, argv[2], atoi(argv[3]), argc == 5 ? atof(argv[4]) : 0.99);
  }
  fprintf(stderr, "usage: screenwatch capture REF COUNT INTERVAL_MS | wait REF TIMEOUT_MS [SHARE]\n");
  return 2;
}
