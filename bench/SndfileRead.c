/* Reads every frame of a 16-bit WAV file with libsndfile's sf_readf_short, a
 * piece of FRAMES frames (65,536 by default) at a time into one buffer: the
 * baseline of the C API's reading in pieces (bench/CApiRead.c).
 *   sndfile_read FILE.wav [FRAMES] */
#include <stdio.h>
#include <stdlib.h>

#include <sndfile.h>

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: sndfile_read FILE.wav [FRAMES]\n");
    return 2;
  }
  const sf_count_t piece = argc == 3 ? (sf_count_t)strtoll(argv[2], NULL, 10) : 65536;
  SF_INFO info = {0};
  SNDFILE *file = sf_open(argv[1], SFM_READ, &info);
  if (file == NULL || piece <= 0) {
    fprintf(stderr, "%s\n", sf_strerror(file));
    return 1;
  }
  short *frames = malloc(sizeof(short) * (size_t)info.channels * (size_t)piece);
  if (frames == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  /* One sample of every page of each piece, so that no compiler could leave out the work. */
  unsigned sum = 0;
  sf_count_t got;
  while ((got = sf_readf_short(file, frames, piece)) > 0) {
    for (sf_count_t i = 0; i < got * info.channels; i += 2048) sum += (unsigned short)frames[i];
  }
  printf("%u\n", sum);
  free(frames);
  sf_close(file);
  return 0;
}
