/* Reads every frame of an NCW file into memory through the C API, as a
 * program that uses the library would: the benchmark times it against the
 * program's own NCW to WAV conversion.   capi_read FILE.ncw */
#include <stdio.h>
#include <stdlib.h>

#include "zorvik.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: capi_read FILE.ncw\n");
    return 2;
  }
  zorvik_reader *reader = NULL;
  zorvik_format format;
  if (zorvik_open(argv[1], &reader) != ZORVIK_OK || zorvik_get_format(reader, &format) != ZORVIK_OK) {
    fprintf(stderr, "%s\n", zorvik_last_error());
    return 1;
  }
  const size_t size = zorvik_frame_bytes(&format) * (size_t)format.frames;
  unsigned char *frames = malloc(size + 1);
  if (frames == NULL || zorvik_read(reader, 0, format.frames, frames, size) != ZORVIK_OK) {
    fprintf(stderr, "%s\n", frames == NULL ? "out of memory" : zorvik_last_error());
    return 1;
  }
  /* One byte of every page, so that no compiler could leave out the work. */
  unsigned sum = 0;
  for (size_t i = 0; i < size; i += 4096) sum += frames[i];
  printf("%u\n", sum);
  free(frames);
  zorvik_close(reader);
  return 0;
}
