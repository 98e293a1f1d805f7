/* Writing over an existing file replaces it only once the new file is
 * complete: a reader that has the old file open keeps the old samples, and a
 * write that fails halfway leaves the old file and nothing else. */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmocka.h>

#include "zorvik.h"

enum { kFrames = 20000 };

static char dir[] = "/tmp/zorvik-replace-XXXXXX";

static const char *in_dir(const char *name) {
  static char path[256];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  return path;
}

static const zorvik_format kFormat = {2, 16, 44100, kFrames};

/* Stereo 16-bit frames that differ by seed. */
static int16_t *frames_of(int seed) {
  int16_t *frames = malloc(sizeof(int16_t) * 2 * kFrames);
  assert_non_null(frames);
  for (int i = 0; i < 2 * kFrames; ++i) frames[i] = (int16_t)((i * (seed + 3)) % 30000 - 15000);
  return frames;
}

static void write_seed(const char *path, int seed) {
  int16_t *frames = frames_of(seed);
  assert_int_equal(zorvik_write(path, &kFormat, frames, sizeof(int16_t) * 2 * kFrames, 1), ZORVIK_OK);
  free(frames);
}

/* The file's samples are those of seed. */
static void assert_samples(zorvik_reader *reader, int seed) {
  int16_t *expected = frames_of(seed);
  int16_t *read = malloc(sizeof(int16_t) * 2 * kFrames);
  assert_non_null(read);
  assert_int_equal(zorvik_read(reader, 0, kFrames, read, sizeof(int16_t) * 2 * kFrames), ZORVIK_OK);
  assert_memory_equal(read, expected, sizeof(int16_t) * 2 * kFrames);
  free(read);
  free(expected);
}

static int entries_in_dir(void) {
  DIR *d = opendir(dir);
  assert_non_null(d);
  int n = 0;
  for (struct dirent *e; (e = readdir(d)) != NULL;) n += strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0;
  closedir(d);
  return n;
}

static void a_reader_of_the_old_file_keeps_its_samples(void **state) {
  (void)state;
  char name[256];
  strcpy(name, in_dir("kick.ncw"));
  write_seed(name, 1);
  zorvik_reader *old = NULL;
  assert_int_equal(zorvik_open(name, &old), ZORVIK_OK);
  write_seed(name, 2);
  assert_samples(old, 1);
  zorvik_close(old);
  zorvik_reader *now = NULL;
  assert_int_equal(zorvik_open(name, &now), ZORVIK_OK);
  assert_samples(now, 2);
  zorvik_close(now);
  assert_int_equal(entries_in_dir(), 1);
  unlink(name);
}

static int half_then_fail(void *user, uint64_t first, uint64_t count, void *buffer) {
  (void)user;
  memset(buffer, 1, count * 4);
  return first + count > kFrames / 2;
}

static void a_failed_write_leaves_the_old_file(void **state) {
  (void)state;
  char name[256];
  strcpy(name, in_dir("snare.ncw"));
  write_seed(name, 1);
  assert_int_equal(zorvik_write_from(name, &kFormat, half_then_fail, NULL, 1), ZORVIK_ERROR_CALLBACK);
  zorvik_reader *reader = NULL;
  assert_int_equal(zorvik_open(name, &reader), ZORVIK_OK);
  assert_samples(reader, 1);
  zorvik_close(reader);
  /* A name held by a directory is refused, and nothing is left beside it. */
  char sub[256];
  strcpy(sub, in_dir("sub.ncw"));
  assert_int_equal(mkdir(sub, 0777), 0);
  int16_t *frames = frames_of(3);
  assert_int_equal(zorvik_write(sub, &kFormat, frames, sizeof(int16_t) * 2 * kFrames, 1), ZORVIK_ERROR_IO);
  free(frames);
  assert_int_equal(entries_in_dir(), 2);
  rmdir(sub);
  unlink(name);
}

int main(void) {
  if (mkdtemp(dir) == NULL) return 1;
  const struct CMUnitTest tests[] = {
      cmocka_unit_test(a_reader_of_the_old_file_keeps_its_samples),
      cmocka_unit_test(a_failed_write_leaves_the_old_file),
  };
  const int failed = cmocka_run_group_tests(tests, NULL, NULL);
  rmdir(dir);
  return failed;
}
