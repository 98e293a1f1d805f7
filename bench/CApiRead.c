/* Reads every frame of an NCW file through the C API as a player or an
 * editor streams a long file: a piece of FRAMES frames (2^20 by default) at
 * a time into one buffer, in flat memory. The benchmark times it against the
 * program's own NCW to WAV conversion, and in pieces of 65,536 frames
 * against libsndfile's reading of the WAV file (bench/SndfileRead.c).
 *   capi_read FILE.ncw [FRAMES] */
#include <stdio.h>
#include <stdlib.h>

#include "zorvik.h"

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: capi_read FILE.ncw [FRAMES]\n");
    return 2;
  }
  zorvik_reader *reader = NULL;
  zorvik_format format;
  if (zorvik_open(argv[1], &reader) != ZORVIK_OK || zorvik_get_format(reader, &format) != ZORVIK_OK) {
    fprintf(stderr, "%s\n", zorvik_last_error());
    return 1;
  }
  /* By default large enough pieces for the decoder to share each among its threads. */
  const uint64_t piece = argc == 3 ? strtoull(argv[2], NULL, 10) : (uint64_t)1 << 20;
  if (piece == 0) {
    fprintf(stderr, "FRAMES must be positive\n");
    return 2;
  }
  const size_t size = zorvik_frame_bytes(&format) * (size_t)piece;
  unsigned char *frames = malloc(size);
  if (frames == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  /* One byte of every page of each piece, so that no compiler could leave out the work. */
  unsigned sum = 0;
  for (uint64_t first = 0; first < format.frames; first += piece) {
    const uint64_t count = format.frames - first < piece ? format.frames - first : piece;
    if (zorvik_read(reader, first, count, frames, size) != ZORVIK_OK) {
      fprintf(stderr, "%s\n", zorvik_last_error());
      return 1;
    }
    for (size_t i = 0; i < count * zorvik_frame_bytes(&format); i += 4096) sum += frames[i];
  }
  printf("%u\n", sum);
  free(frames);
  zorvik_close(reader);
  return 0;
}
