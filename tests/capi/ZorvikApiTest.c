/* The C API as a C program meets it: files written and read back at every
 * sample width and channel count and compared with the tests' reference
 * decoder, ranges read piece by piece, reading through callbacks (also ones
 * that fail or hand over little at a time), writing from a callback, damaged
 * files, writing through callbacks, the words of failures, null arguments
 * and buffers too small, and separate handles on separate threads. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmocka.h>

#include "ReferenceDecoder.h"
#include "zorvik.h"

/* ---- Helpers ------------------------------------------------------------- */

static char temp_dir[] = "/tmp/zorvik-capi-XXXXXX";

/* A path inside the test's directory; the result lives until the next call. */
static const char *temp_path(const char *name) {
  static char path[256];
  snprintf(path, sizeof path, "%s/%s", temp_dir, name);
  return path;
}

typedef struct byte_buffer {
  uint8_t *data;
  size_t size;
} byte_buffer;

static byte_buffer read_file(const char *path) {
  byte_buffer b = {NULL, 0};
  FILE *f = fopen(path, "rb");
  assert_non_null(f);
  fseek(f, 0, SEEK_END);
  b.size = (size_t)ftell(f);
  fseek(f, 0, SEEK_SET);
  b.data = malloc(b.size + 1);
  assert_non_null(b.data);
  assert_int_equal(fread(b.data, 1, b.size, f), b.size);
  fclose(f);
  return b;
}

static void write_file(const char *path, const uint8_t *data, size_t size) {
  FILE *f = fopen(path, "wb");
  assert_non_null(f);
  assert_int_equal(fwrite(data, 1, size, f), size);
  fclose(f);
}

static int file_exists(const char *path) { return access(path, F_OK) == 0; }

static void store_le(uint8_t *p, uint32_t value, unsigned bytes) {
  for (unsigned k = 0; k < bytes; ++k) p[k] = (uint8_t)(value >> (8 * k));
}

/* Interleaved frames of a signal that changes its character block by block,
 * so that the encoder chooses many widths: silence, slow ramps, steps and
 * noise of growing amplitude, up to the full sample width. */
static uint8_t *make_frames(const zorvik_format *format, uint32_t seed) {
  const size_t frame_bytes = zorvik_frame_bytes(format);
  const unsigned bytes = format->bits / 8;
  uint8_t *frames = malloc(frame_bytes * (size_t)format->frames + 1);
  uint32_t state = seed * 2654435761u + 1;
  for (uint64_t f = 0; f < format->frames; ++f) {
    const unsigned amplitude_bits = (unsigned)((f / 512 + seed) % (format->bits + 1));
    for (unsigned c = 0; c < format->channels; ++c) {
      state = state * 1664525u + 1013904223u;
      uint32_t value = (uint32_t)(f * (c + 1));
      if (amplitude_bits > 0) {
        const uint32_t mask = amplitude_bits >= 32 ? 0xFFFFFFFFu : (1u << amplitude_bits) - 1;
        value += state & mask;
      }
      store_le(frames + f * frame_bytes + c * bytes, value, bytes);
    }
  }
  return frames;
}

/* All frames of an open reader. */
static uint8_t *read_all(zorvik_reader *reader, const zorvik_format *format) {
  const size_t size = zorvik_frame_bytes(format) * (size_t)format->frames;
  uint8_t *frames = malloc(size + 1);
  assert_int_equal(zorvik_read(reader, 0, format->frames, frames, size), ZORVIK_OK);
  return frames;
}

static void expect_reference(const char *path, const uint8_t *frames, size_t size) {
  byte_buffer file = read_file(path);
  uint8_t *reference = NULL;
  size_t reference_size = 0;
  assert_true(reference_decode(file.data, file.size, &reference, &reference_size));
  assert_int_equal(reference_size, size);
  assert_memory_equal(reference, frames, size);
  free(reference);
  free(file.data);
}

/* ---- Round trips at every width and channel count ------------------------ */

static void round_trips_every_width_and_channel_count(void **state) {
  (void)state;
  static const uint16_t widths[] = {8, 16, 24, 32};
  static const uint64_t lengths[] = {0, 1, 511, 512, 513, 5000};
  for (size_t w = 0; w < 4; ++w) {
    for (uint16_t channels = 1; channels <= 5; ++channels) {
      for (size_t l = 0; l < 6; ++l) {
        const zorvik_format format = {channels, widths[w], 48000, lengths[l]};
        const size_t size = zorvik_frame_bytes(&format) * (size_t)format.frames;
        uint8_t *frames = make_frames(&format, (uint32_t)(w * 31 + channels * 7 + l));
        const char *path = temp_path("round.ncw");
        assert_int_equal(zorvik_write(path, &format, frames, size, 0), ZORVIK_OK);

        zorvik_reader *reader = NULL;
        assert_int_equal(zorvik_open(path, &reader), ZORVIK_OK);
        zorvik_format read_format;
        assert_int_equal(zorvik_get_format(reader, &read_format), ZORVIK_OK);
        assert_int_equal(read_format.channels, channels);
        assert_int_equal(read_format.bits, widths[w]);
        assert_int_equal(read_format.samplerate, 48000);
        assert_int_equal(read_format.frames, format.frames);
        uint8_t *decoded = read_all(reader, &format);
        if (size > 0) assert_memory_equal(decoded, frames, size);
        expect_reference(path, frames, size);
        zorvik_close(reader);
        free(decoded);
        free(frames);
      }
    }
  }
}

/* Six channels, which the encoder does not write and the decoder reads: a
 * hand-built file of raw 24-bit blocks, read as the reference reads it. */
static void reads_six_channels(void **state) {
  (void)state;
  enum { channels = ZORVIK_MAX_READ_CHANNELS, bytes = 3, frames = 700, blocks = 2 };
  const size_t channel_block = 16 + 512 * bytes;
  const size_t data_offset = 120 + 4 * (blocks + 1);
  const size_t size = data_offset + (size_t)blocks * channels * channel_block;
  uint8_t *file = calloc(size, 1);
  static const uint8_t signature[8] = {0x01, 0xA8, 0x9E, 0xD6, 0x31, 0x01, 0x00, 0x00};
  memcpy(file, signature, 8);
  store_le(file + 8, channels, 2);
  store_le(file + 10, 8 * bytes, 2);
  store_le(file + 12, 96000, 4);
  store_le(file + 16, frames, 4);
  store_le(file + 20, 120, 4);
  store_le(file + 24, (uint32_t)data_offset, 4);
  for (uint32_t k = 0; k <= blocks; ++k) store_le(file + 120 + 4 * k, (uint32_t)(k * channels * channel_block), 4);
  for (size_t k = 0; k < (size_t)blocks * channels; ++k) {
    uint8_t *block = file + data_offset + k * channel_block;
    store_le(block + 8, (uint32_t)(-8 * bytes), 2);
    for (size_t i = 0; i < 512; ++i) store_le(block + 16 + i * bytes, (uint32_t)(k * 100003u + i * 7919u), bytes);
  }
  const char *path = temp_path("six.ncw");
  write_file(path, file, size);

  zorvik_reader *reader = NULL;
  assert_int_equal(zorvik_open(path, &reader), ZORVIK_OK);
  const zorvik_format format = {channels, 8 * bytes, 96000, frames};
  uint8_t *decoded = read_all(reader, &format);
  expect_reference(path, decoded, (size_t)frames * channels * bytes);
  zorvik_close(reader);
  free(decoded);
  free(file);
}

/* ---- Ranges -------------------------------------------------------------- */

/* Any range is the same slice of the whole, read in any order, on one thread
 * or several; reading piece by piece gives the whole file. */
static void reads_any_range(void **state) {
  (void)state;
  const zorvik_format format = {2, 16, 44100, 200000};
  const size_t frame_bytes = zorvik_frame_bytes(&format);
  const size_t size = frame_bytes * (size_t)format.frames;
  uint8_t *frames = make_frames(&format, 5);
  const char *path = temp_path("ranges.ncw");
  assert_int_equal(zorvik_write(path, &format, frames, size, 0), ZORVIK_OK);

  static const uint64_t ranges[][2] = {{0, 0},     {0, 1},       {511, 2},      {512, 512},     {199999, 1},
                                       {1000, 70000}, {150001, 49999}, {0, 200000}, {123457, 3}};
  uint8_t *buffer = malloc(size);
  for (unsigned threads = 1; threads <= 4; threads += 3) {
    zorvik_reader *reader = NULL;
    assert_int_equal(zorvik_open(path, &reader), ZORVIK_OK);
    assert_int_equal(zorvik_set_threads(reader, threads), ZORVIK_OK);
    for (size_t r = sizeof ranges / sizeof ranges[0]; r-- > 0;) {
      const uint64_t first = ranges[r][0];
      const uint64_t count = ranges[r][1];
      assert_int_equal(zorvik_read(reader, first, count, buffer, (size_t)count * frame_bytes), ZORVIK_OK);
      if (count > 0) assert_memory_equal(buffer, frames + first * frame_bytes, (size_t)count * frame_bytes);
    }
    memset(buffer, 0, size);
    for (uint64_t first = 0; first < format.frames; first += 4096) {
      const uint64_t count = format.frames - first < 4096 ? format.frames - first : 4096;
      assert_int_equal(zorvik_read(reader, first, count, buffer + first * frame_bytes, size - first * frame_bytes),
                       ZORVIK_OK);
    }
    assert_memory_equal(buffer, frames, size);
    zorvik_close(reader);
  }
  free(buffer);
  free(frames);
}

/* ---- Reading through callbacks ------------------------------------------- */

typedef struct memory_file {
  byte_buffer file;
  int64_t fail_at;        /* a read that touches this offset fails; -1: none */
  size_t most_per_read;   /* at most this many bytes per call; 0: no limit */
  int overreport;         /* claims one byte more than asked for */
  int size_fails;
} memory_file;

static int64_t memory_read(void *user, uint64_t offset, void *buffer, size_t size) {
  memory_file *m = user;
  if (offset >= m->file.size) return 0;
  size_t n = m->file.size - (size_t)offset < size ? m->file.size - (size_t)offset : size;
  if (m->most_per_read > 0 && n > m->most_per_read) n = m->most_per_read;
  if (m->fail_at >= 0 && (uint64_t)m->fail_at >= offset && (uint64_t)m->fail_at < offset + n) return -1;
  memcpy(buffer, m->file.data + offset, n);
  return m->overreport ? (int64_t)size + 1 : (int64_t)n;
}

static int64_t memory_size(void *user) {
  memory_file *m = user;
  return m->size_fails ? -1 : (int64_t)m->file.size;
}

static const char *callbacks_path(void) { return temp_path("callbacks.ncw"); }

static byte_buffer written_for_callbacks(zorvik_format *format, uint8_t **frames) {
  *format = (zorvik_format){2, 24, 44100, 30000};
  *frames = make_frames(format, 9);
  assert_int_equal(zorvik_write(callbacks_path(), format, *frames, zorvik_frame_bytes(format) * 30000, 0), ZORVIK_OK);
  return read_file(callbacks_path());
}

/* With or without a size callback, a byte or a whole file per read: the
 * same frames as from the path. */
static void reads_through_callbacks(void **state) {
  (void)state;
  zorvik_format format;
  uint8_t *frames = NULL;
  const byte_buffer file = written_for_callbacks(&format, &frames);
  const size_t size = zorvik_frame_bytes(&format) * (size_t)format.frames;
  static const size_t per_read[] = {0, 1, 1000};
  for (size_t p = 0; p < 3; ++p) {
    for (int with_size = 0; with_size <= 1; ++with_size) {
      memory_file m = {file, -1, per_read[p], 0, 0};
      const zorvik_io io = {memory_read, with_size ? memory_size : NULL};
      zorvik_reader *reader = NULL;
      assert_int_equal(zorvik_open_io(&io, &m, &reader), ZORVIK_OK);
      uint8_t *decoded = read_all(reader, &format);
      assert_memory_equal(decoded, frames, size);
      zorvik_close(reader);
      free(decoded);
    }
  }
  free(frames);
  free(file.data);
}

/* A callback that fails, or claims more than it was asked for, is reported
 * as the callback's failure, wherever it happens. */
static void reports_failing_callbacks(void **state) {
  (void)state;
  zorvik_format format;
  uint8_t *frames = NULL;
  const byte_buffer file = written_for_callbacks(&format, &frames);
  const size_t size = zorvik_frame_bytes(&format) * (size_t)format.frames;
  uint8_t *buffer = malloc(size);
  const zorvik_io io = {memory_read, memory_size};
  zorvik_reader *reader = NULL;

  memory_file in_header = {file, 10, 0, 0, 0};
  assert_int_equal(zorvik_open_io(&io, &in_header, &reader), ZORVIK_ERROR_CALLBACK);
  assert_null(reader);
  assert_string_equal(zorvik_last_error(), "the read callback failed");

  memory_file failing_size = {file, -1, 0, 0, 1};
  assert_int_equal(zorvik_open_io(&io, &failing_size, &reader), ZORVIK_ERROR_CALLBACK);
  assert_string_equal(zorvik_last_error(), "the size callback failed");

  memory_file overreporting = {file, -1, 0, 1, 0};
  assert_int_equal(zorvik_open_io(&io, &overreporting, &reader), ZORVIK_ERROR_CALLBACK);

  memory_file in_blocks = {file, (int64_t)file.size - 100, 0, 0, 0};
  assert_int_equal(zorvik_open_io(&io, &in_blocks, &reader), ZORVIK_OK);
  assert_int_equal(zorvik_read(reader, 0, 1000, buffer, size), ZORVIK_OK);
  assert_memory_equal(buffer, frames, 1000 * zorvik_frame_bytes(&format));
  assert_int_equal(zorvik_read(reader, 0, format.frames, buffer, size), ZORVIK_ERROR_CALLBACK);
  assert_string_equal(zorvik_last_error(), "the read callback failed");
  zorvik_close(reader);
  free(buffer);
  free(frames);
  free(file.data);
}

/* ---- Writing from a callback --------------------------------------------- */

typedef struct frame_feed {
  const uint8_t *frames;
  size_t frame_bytes;
  uint64_t next;     /* the frame expected next: the frames come in order */
  uint64_t fail_at;  /* fails when asked for this frame */
  int out_of_order;
} frame_feed;

static int feed_frames(void *user, uint64_t first, uint64_t count, void *buffer) {
  frame_feed *feed = user;
  if (first != feed->next) feed->out_of_order = 1;
  feed->next = first + count;
  if (feed->fail_at >= first && feed->fail_at < first + count) return 1;
  memcpy(buffer, feed->frames + first * feed->frame_bytes, (size_t)count * feed->frame_bytes);
  return 0;
}

/* The frames are asked for in order, and make the same file as when given
 * at once; a source that fails stops the writing and leaves no file. */
static void writes_from_a_callback(void **state) {
  (void)state;
  const zorvik_format format = {2, 16, 44100, 300000};
  const size_t frame_bytes = zorvik_frame_bytes(&format);
  uint8_t *frames = make_frames(&format, 3);
  assert_int_equal(zorvik_write(temp_path("at-once.ncw"), &format, frames, frame_bytes * 300000, 4), ZORVIK_OK);
  frame_feed feed = {frames, frame_bytes, 0, UINT64_MAX, 0};
  assert_int_equal(zorvik_write_from(temp_path("fed.ncw"), &format, feed_frames, &feed, 4), ZORVIK_OK);
  assert_false(feed.out_of_order);
  assert_int_equal(feed.next, format.frames);
  byte_buffer at_once = read_file(temp_path("at-once.ncw"));
  byte_buffer fed = read_file(temp_path("fed.ncw"));
  assert_int_equal(at_once.size, fed.size);
  assert_memory_equal(at_once.data, fed.data, fed.size);

  frame_feed failing = {frames, frame_bytes, 0, 150000, 0};
  assert_int_equal(zorvik_write_from(temp_path("failed.ncw"), &format, feed_frames, &failing, 4),
                   ZORVIK_ERROR_CALLBACK);
  assert_non_null(strstr(zorvik_last_error(), "failed.ncw': the frame source callback failed"));
  assert_false(file_exists(temp_path("failed.ncw")));
  free(at_once.data);
  free(fed.data);
  free(frames);
}

/* ---- Writing through callbacks ------------------------------------------- */

typedef struct memory_output {
  uint8_t *data;
  size_t size;      /* bytes held */
  size_t capacity;
  size_t position;
  long writes_left; /* fails once no write is left; -1: never */
  int seek_fails;
} memory_output;

static int64_t output_write(void *user, const void *buffer, size_t size) {
  memory_output *m = user;
  if (m->writes_left == 0) return -1;
  if (m->writes_left > 0) --m->writes_left;
  if (m->position + size > m->capacity) {
    m->capacity = 2 * (m->position + size);
    m->data = realloc(m->data, m->capacity);
  }
  if (m->position > m->size) memset(m->data + m->size, 0, m->position - m->size);
  memcpy(m->data + m->position, buffer, size);
  m->position += size;
  if (m->position > m->size) m->size = m->position;
  return (int64_t)size;
}

static int output_seek(void *user, uint64_t offset) {
  memory_output *m = user;
  if (m->seek_fails) return -1;
  m->position = (size_t)offset;
  return 0;
}

/* With and without a seek callback the callbacks get the very file that
 * zorvik_write makes; a write or seek that fails is the callback's failure. */
static void writes_through_callbacks(void **state) {
  (void)state;
  const zorvik_format format = {2, 24, 44100, 200000};
  const size_t frame_bytes = zorvik_frame_bytes(&format);
  uint8_t *frames = make_frames(&format, 5);
  assert_int_equal(zorvik_write(temp_path("direct.ncw"), &format, frames, frame_bytes * 200000, 0), ZORVIK_OK);
  byte_buffer direct = read_file(temp_path("direct.ncw"));
  for (int seeking = 0; seeking <= 1; ++seeking) {
    memory_output out = {NULL, 0, 0, 0, -1, 0};
    const zorvik_write_io io = {output_write, seeking ? output_seek : NULL};
    frame_feed feed = {frames, frame_bytes, 0, UINT64_MAX, 0};
    assert_int_equal(zorvik_create_io(&io, &out, &format, feed_frames, &feed, 0), ZORVIK_OK);
    assert_int_equal(out.size, direct.size);
    assert_memory_equal(out.data, direct.data, direct.size);
    free(out.data);
  }
  const struct {
    long writes_left;
    int seek_fails;
    int seeking;
  } failures[] = {{0, 0, 1}, {3, 0, 1}, {0, 0, 0}, {-1, 1, 1}};
  for (size_t i = 0; i < sizeof failures / sizeof failures[0]; ++i) {
    memory_output out = {NULL, 0, 0, 0, failures[i].writes_left, failures[i].seek_fails};
    const zorvik_write_io io = {output_write, failures[i].seeking ? output_seek : NULL};
    frame_feed feed = {frames, frame_bytes, 0, UINT64_MAX, 0};
    assert_int_equal(zorvik_create_io(&io, &out, &format, feed_frames, &feed, 0), ZORVIK_ERROR_CALLBACK);
    assert_string_equal(zorvik_last_error(), "the write or seek callback failed");
    free(out.data);
  }
  const zorvik_write_io no_write = {NULL, output_seek};
  frame_feed feed = {frames, frame_bytes, 0, UINT64_MAX, 0};
  assert_int_equal(zorvik_create_io(&no_write, NULL, &format, feed_frames, &feed, 0), ZORVIK_ERROR_ARGUMENT);
  free(direct.data);
  free(frames);
}

/* ---- Messages ------------------------------------------------------------ */

/* A failure names the file and the system's reason, with its errno value,
 * and none of the codec's internal names. */
static void names_the_file_and_the_reason(void **state) {
  (void)state;
  char expected[512];
  zorvik_reader *reader = NULL;
  const char *missing = temp_path("missing.ncw");
  assert_int_equal(zorvik_open(missing, &reader), ZORVIK_ERROR_IO);
  snprintf(expected, sizeof expected, "can't open '%s': No such file or directory", missing);
  assert_string_equal(zorvik_last_error(), expected);
  assert_int_equal(zorvik_last_errno(), ENOENT);

  const zorvik_format format = {1, 16, 8000, 1000};
  uint8_t *frames = make_frames(&format, 2);
  const char *nowhere = temp_path("no/such/dir.ncw");
  assert_int_equal(zorvik_write(nowhere, &format, frames, 2000, 1), ZORVIK_ERROR_IO);
  snprintf(expected, sizeof expected, "can't create '%s' ('%s/no/such/': No such file or directory)", nowhere,
           temp_dir);
  assert_string_equal(zorvik_last_error(), expected);
  assert_int_equal(zorvik_last_errno(), ENOENT);

  const char *path = temp_path("cut.ncw");
  assert_int_equal(zorvik_write(path, &format, frames, 2000, 1), ZORVIK_OK);
  byte_buffer file = read_file(path);
  write_file(path, file.data, file.size - 10);
  assert_int_equal(zorvik_open(path, &reader), ZORVIK_OK);
  uint8_t buffer[2000];
  assert_int_equal(zorvik_read(reader, 0, 1000, buffer, sizeof buffer), ZORVIK_ERROR_FORMAT);
  snprintf(expected, sizeof expected, "'%s': File ends inside a block", path);
  assert_string_equal(zorvik_last_error(), expected);
  assert_int_equal(zorvik_last_errno(), 0);
  zorvik_close(reader);

  file.data[0] ^= 1;
  write_file(path, file.data, file.size);
  assert_int_equal(zorvik_open(path, &reader), ZORVIK_ERROR_FORMAT);
  assert_non_null(strstr(zorvik_last_error(), path));
  assert_null(strstr(zorvik_last_error(), "NCWPARSER"));
  free(file.data);
  free(frames);
}

/* ---- Damaged files ------------------------------------------------------- */

typedef struct damage {
  const char *name;
  long keep;         /* bytes of the file kept; -1: all */
  size_t at;         /* a byte changed, when value >= 0 */
  int value;
  int open_status;   /* what opening reports */
  int read_status;   /* what reading all frames reports, once open */
} damage;

/* Each damaged file is refused with a message, at opening or at reading,
 * and never crashes or writes beyond the buffer. */
static void refuses_damaged_files(void **state) {
  (void)state;
  const zorvik_format format = {2, 16, 44100, 3000};
  const size_t size = zorvik_frame_bytes(&format) * 3000;
  uint8_t *frames = make_frames(&format, 11);
  assert_int_equal(zorvik_write(temp_path("good.ncw"), &format, frames, size, 0), ZORVIK_OK);
  const byte_buffer good = read_file(temp_path("good.ncw"));
  const damage cases[] = {
      {"empty", 0, 0, -1, ZORVIK_ERROR_FORMAT, 0},
      {"signature", -1, 4, 0x32, ZORVIK_ERROR_FORMAT, 0},
      {"header cut", 60, 0, -1, ZORVIK_ERROR_FORMAT, 0},
      {"table cut", 125, 0, -1, ZORVIK_ERROR_FORMAT, 0},
      {"no channels", -1, 8, 0, ZORVIK_ERROR_FORMAT, 0},
      {"seven channels", -1, 8, ZORVIK_MAX_READ_CHANNELS + 1, ZORVIK_ERROR_FORMAT, 0},
      {"12 bits", -1, 10, 12, ZORVIK_ERROR_FORMAT, 0},
      {"table beyond the end", -1, 27, 0x40, ZORVIK_ERROR_FORMAT, 0},
      /* 3000 frames (0x0BB8) in 6 blocks: counts the blocks do not hold */
      {"frame count beyond the blocks", -1, 19, 0xFF, ZORVIK_ERROR_FORMAT, 0},
      {"frame count short of the blocks", -1, 17, 0x00, ZORVIK_ERROR_FORMAT, 0},
      {"last block cut", (long)good.size - 10, 0, -1, ZORVIK_OK, ZORVIK_ERROR_FORMAT},
      {"block offset beyond the end", -1, 120 + 4 + 3, 0x7F, ZORVIK_OK, ZORVIK_ERROR_FORMAT},
      /* 6 blocks: the first starts at 120 + 4 x 7 */
      {"bit width beyond the sample's", -1, 148 + 8, 17, ZORVIK_OK, ZORVIK_ERROR_FORMAT},
  };
  uint8_t *buffer = malloc(size + 16);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const damage *d = &cases[i];
    const size_t kept = d->keep < 0 ? good.size : (size_t)d->keep;
    uint8_t *file = malloc(good.size);
    memcpy(file, good.data, good.size);
    if (d->value >= 0) file[d->at] = (uint8_t)d->value;
    const char *path = temp_path("damaged.ncw");
    write_file(path, file, kept);
    zorvik_reader *reader = NULL;
    const int opened = zorvik_open(path, &reader);
    if (opened != d->open_status) fail_msg("%s: opening gave %d", d->name, opened);
    if (opened != ZORVIK_OK) {
      assert_null(reader);
      assert_true(strlen(zorvik_last_error()) > 0);
    } else {
      memset(buffer, 0xA5, size + 16);
      const int read = zorvik_read(reader, 0, format.frames, buffer, size);
      if (read != d->read_status) fail_msg("%s: reading gave %d (%s)", d->name, read, zorvik_last_error());
      assert_true(strlen(zorvik_last_error()) > 0);
      for (size_t k = size; k < size + 16; ++k) assert_int_equal(buffer[k], 0xA5);
      zorvik_close(reader);
    }
    free(file);
  }
  zorvik_reader *reader = NULL;
  assert_int_equal(zorvik_open(temp_path("missing.ncw"), &reader), ZORVIK_ERROR_IO);
  assert_non_null(strstr(zorvik_last_error(), "missing.ncw"));
  free(buffer);
  free(good.data);
  free(frames);
}

/* ---- Arguments ----------------------------------------------------------- */

/* Null arguments, ranges beyond the file, buffers too small and formats the
 * writer refuses are argument errors that touch nothing. */
static void refuses_bad_arguments(void **state) {
  (void)state;
  const zorvik_format format = {1, 16, 8000, 1000};
  uint8_t *frames = make_frames(&format, 1);
  const char *path = temp_path("arguments.ncw");
  assert_int_equal(zorvik_write(path, &format, frames, 2000, 1), ZORVIK_OK);
  zorvik_reader *reader = NULL;
  zorvik_format got;
  uint8_t buffer[2010];
  const zorvik_io no_read = {NULL, NULL};

  assert_int_equal(zorvik_open(NULL, &reader), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_open(path, NULL), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_open_io(NULL, NULL, &reader), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_open_io(&no_read, NULL, &reader), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_get_format(NULL, &got), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_set_threads(NULL, 1), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_read(NULL, 0, 1, buffer, sizeof buffer), ZORVIK_ERROR_ARGUMENT);
  zorvik_close(NULL);

  assert_int_equal(zorvik_open(path, &reader), ZORVIK_OK);
  assert_string_equal(zorvik_last_error(), "");
  assert_int_equal(zorvik_get_format(reader, NULL), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_read(reader, 0, 1, NULL, 2), ZORVIK_ERROR_ARGUMENT);
  memset(buffer, 0xA5, sizeof buffer);
  assert_int_equal(zorvik_read(reader, 0, 1000, buffer, 1999), ZORVIK_ERROR_ARGUMENT);
  assert_string_equal(zorvik_last_error(), "buffer too small for the frames asked for");
  assert_int_equal(zorvik_read(reader, 999, 2, buffer, sizeof buffer), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_read(reader, 1001, 0, buffer, sizeof buffer), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_read(reader, UINT64_MAX, 2, buffer, sizeof buffer), ZORVIK_ERROR_ARGUMENT);
  for (size_t k = 0; k < sizeof buffer; ++k) assert_int_equal(buffer[k], 0xA5);
  assert_int_equal(zorvik_read(reader, 1000, 0, NULL, 0), ZORVIK_OK);
  zorvik_close(reader);

  const char *refused = temp_path("refused.ncw");
  const zorvik_format bad[] = {{0, 16, 8000, 1}, {ZORVIK_MAX_WRITE_CHANNELS + 1, 16, 8000, 1}, {1, 12, 8000, 1}, {1, 16, 8000, 1ull << 32}, {1, 16, 0, 1}};
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
    assert_int_equal(zorvik_write(refused, &bad[i], frames, 2, 0), ZORVIK_ERROR_ARGUMENT);
  }
  assert_int_equal(zorvik_write(refused, &format, frames, 1999, 0), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_write(refused, &format, NULL, 2000, 0), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_write(refused, NULL, frames, 2000, 0), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_write(NULL, &format, frames, 2000, 0), ZORVIK_ERROR_ARGUMENT);
  assert_int_equal(zorvik_write_from(refused, &format, NULL, NULL, 0), ZORVIK_ERROR_ARGUMENT);
  assert_false(file_exists(refused));
  assert_int_equal(zorvik_write(temp_path("no/such/dir.ncw"), &format, frames, 2000, 0), ZORVIK_ERROR_IO);
  free(frames);
}

/* ---- Threads ------------------------------------------------------------- */

typedef struct thread_job {
  const char *path;
  const uint8_t *frames;
  zorvik_format format;
  int failing;  /* also reads beyond the end, and checks its own message */
  int ok;
} thread_job;

static void *run_job(void *argument) {
  thread_job *job = argument;
  const size_t size = zorvik_frame_bytes(&job->format) * (size_t)job->format.frames;
  uint8_t *buffer = malloc(size);
  job->ok = 1;
  for (int round = 0; round < 5 && job->ok; ++round) {
    zorvik_reader *reader = NULL;
    job->ok = zorvik_open(job->path, &reader) == ZORVIK_OK &&
              zorvik_read(reader, 0, job->format.frames, buffer, size) == ZORVIK_OK &&
              memcmp(buffer, job->frames, size) == 0 && strcmp(zorvik_last_error(), "") == 0;
    if (job->ok && job->failing) {
      job->ok = zorvik_read(reader, job->format.frames, 1, buffer, size) == ZORVIK_ERROR_ARGUMENT &&
                strcmp(zorvik_last_error(), "frames beyond the end of the file") == 0;
    }
    zorvik_close(reader);
  }
  free(buffer);
  return NULL;
}

/* Separate handles on separate threads read at once, each its own file, and
 * each thread sees its own last error. */
static void separate_handles_on_separate_threads(void **state) {
  (void)state;
  enum { jobs = 4 };
  thread_job job[jobs];
  pthread_t threads[jobs];
  uint8_t *frames[jobs];
  char paths[jobs][256];
  for (int i = 0; i < jobs; ++i) {
    const zorvik_format format = {(uint16_t)(1 + i % 2), (uint16_t)(8 * (1 + i)), 44100, 100000};
    frames[i] = make_frames(&format, (uint32_t)i);
    char name[16];
    snprintf(name, sizeof name, "t%d.ncw", i);
    snprintf(paths[i], sizeof paths[i], "%s", temp_path(name));
    assert_int_equal(zorvik_write(paths[i], &format, frames[i], zorvik_frame_bytes(&format) * 100000, 0), ZORVIK_OK);
    job[i] = (thread_job){paths[i], frames[i], format, i % 2, 0};
  }
  for (int i = 0; i < jobs; ++i) assert_int_equal(pthread_create(&threads[i], NULL, run_job, &job[i]), 0);
  for (int i = 0; i < jobs; ++i) {
    pthread_join(threads[i], NULL);
    assert_true(job[i].ok);
    free(frames[i]);
  }
}

static void words_every_status(void **state) {
  (void)state;
  for (int status = ZORVIK_OK; status <= ZORVIK_ERROR_INTERNAL; ++status) {
    assert_string_not_equal(zorvik_status_text(status), "unknown status");
  }
  assert_string_equal(zorvik_status_text(-1), "unknown status");
  assert_string_equal(zorvik_version(), "1.1");
  assert_int_equal(zorvik_version_number(), ZORVIK_VERSION_NUMBER);
  assert_int_equal(zorvik_frame_bytes(NULL), 0);
}

static int make_temp_dir(void **state) {
  (void)state;
  return mkdtemp(temp_dir) == NULL ? -1 : 0;
}

static int remove_temp_dir(void **state) {
  (void)state;
  char command[300];
  snprintf(command, sizeof command, "rm -rf '%s'", temp_dir);
  return system(command) == 0 ? 0 : -1;
}

int main(void) {
  const struct CMUnitTest tests[] = {
      cmocka_unit_test(round_trips_every_width_and_channel_count),
      cmocka_unit_test(reads_six_channels),
      cmocka_unit_test(reads_any_range),
      cmocka_unit_test(reads_through_callbacks),
      cmocka_unit_test(reports_failing_callbacks),
      cmocka_unit_test(writes_from_a_callback),
      cmocka_unit_test(writes_through_callbacks),
      cmocka_unit_test(names_the_file_and_the_reason),
      cmocka_unit_test(refuses_damaged_files),
      cmocka_unit_test(refuses_bad_arguments),
      cmocka_unit_test(separate_handles_on_separate_threads),
      cmocka_unit_test(words_every_status),
  };
  return cmocka_run_group_tests_name("zorvik C API", tests, make_temp_dir, remove_temp_dir);
}
