/*
 * zorvik.h: reading and writing NCW sample files from C (C99) and from any
 * language's foreign function interface.
 *
 * NCW is a lossless compressed PCM format. The library reads and writes its
 * samples as interleaved PCM frames, channel 0 first, little-endian: 8-bit
 * samples are unsigned bytes as in WAV files, 16- and 32-bit samples signed,
 * 24-bit samples signed in 3 bytes each.
 *
 * Every call returns ZORVIK_OK (0) or an error code; after an error,
 * zorvik_last_error() words what went wrong, for the calling thread. No call
 * ends the process or writes outside the caller's buffers, whatever the
 * input. Handles are independent: separate threads may use separate handles
 * at once; one handle is used by one thread at a time.
 */
#ifndef ZORVIK_H
#define ZORVIK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define ZORVIK_API
#else
#define ZORVIK_API __attribute__((visibility("default")))
#endif

#define ZORVIK_VERSION_MAJOR 1
#define ZORVIK_VERSION_MINOR 1
/* MAJOR * 1000 + MINOR, for tests at compile time: 1001 for 1.1, the first
 * version with zorvik_create_io, zorvik_last_errno and this number. */
#define ZORVIK_VERSION_NUMBER (ZORVIK_VERSION_MAJOR * 1000 + ZORVIK_VERSION_MINOR)

/* ---- Errors -------------------------------------------------------------- */

typedef enum zorvik_status {
  ZORVIK_OK = 0,
  ZORVIK_ERROR_ARGUMENT = 1, /* a null pointer, a range beyond the file, a buffer too small, a format refused */
  ZORVIK_ERROR_IO = 2,       /* a file could not be opened, read, created or written */
  ZORVIK_ERROR_FORMAT = 3,   /* not an NCW file, or a damaged or unsupported one */
  ZORVIK_ERROR_CALLBACK = 4, /* a callback of the caller reported a failure */
  ZORVIK_ERROR_VERIFY = 5,   /* a coded block did not decode to its samples: nothing was kept */
  ZORVIK_ERROR_MEMORY = 6,   /* memory ran out */
  ZORVIK_ERROR_INTERNAL = 7  /* anything else: a fault of the library */
} zorvik_status;

/* The message of the calling thread's last failed call ("" when none has
 * failed). Valid until this thread's next call of the library. It names the
 * file the call was about, where there is one, and the system's reason,
 * where the system gave one: "can't open 'kick.ncw': No such file or
 * directory", "'kick.ncw': File ends inside a block". */
ZORVIK_API const char *zorvik_last_error(void);

/* The system's errno value for the calling thread's last failed call (ENOENT,
 * ENOSPC, ...), or 0 where the failure was not one the system reported. */
ZORVIK_API int zorvik_last_errno(void);

/* A short text for a status code. Never null. */
ZORVIK_API const char *zorvik_status_text(int status);

/* The library's version, "MAJOR.MINOR", and as ZORVIK_VERSION_NUMBER gives
 * it: the version of the library loaded, which may be newer than the header
 * a program was built with. */
ZORVIK_API const char *zorvik_version(void);
ZORVIK_API long zorvik_version_number(void);

/* ---- The format of a file ------------------------------------------------ */

typedef struct zorvik_format {
  uint16_t channels;   /* reading: 1 to ZORVIK_MAX_READ_CHANNELS; writing: 1 to ZORVIK_MAX_WRITE_CHANNELS */
  uint16_t bits;       /* bits per sample: 8, 16, 24 or 32 */
  uint32_t samplerate; /* frames per second */
  uint64_t frames;     /* frames (samples per channel); at most 4294967295 */
} zorvik_format;

/* The decoder takes files of up to 6 channels; the encoder writes up to 5,
 * as the program's own codec does (its WAV reader gives it at most 2). */
#define ZORVIK_MAX_READ_CHANNELS 6
#define ZORVIK_MAX_WRITE_CHANNELS 5

/* Bytes of one interleaved frame: channels * bits / 8. */
ZORVIK_API size_t zorvik_frame_bytes(const zorvik_format *format);

/* ---- Reading ------------------------------------------------------------- */

typedef struct zorvik_reader zorvik_reader;

/* Opens the NCW file at a path and reads its header and block table. On
 * success *reader is the new handle; on failure it is NULL. */
ZORVIK_API zorvik_status zorvik_open(const char *path, zorvik_reader **reader);

/* Reading from the caller's own storage. */
typedef struct zorvik_io {
  /* Copies up to `size` bytes from byte `offset` of the file into `buffer`
   * and returns how many it copied: fewer only at the end of the file, 0 at
   * or beyond it. -1 reports a failure. Called on one thread at a time, not
   * always the thread that called the library. Required. */
  int64_t (*read)(void *user, uint64_t offset, void *buffer, size_t size);
  /* The size of the file in bytes, or -1 on failure. May be NULL: the size
   * is then found by reading. */
  int64_t (*size)(void *user);
} zorvik_io;

/* As zorvik_open, reading through `io`; `user` is handed to its callbacks.
 * The callbacks must stay usable until zorvik_close. */
ZORVIK_API zorvik_status zorvik_open_io(const zorvik_io *io, void *user, zorvik_reader **reader);

/* The file's format. */
ZORVIK_API zorvik_status zorvik_get_format(const zorvik_reader *reader, zorvik_format *format);

/* Threads that decode: 0 (the default) as many as the machine runs at
 * once, 1 only the calling thread. The samples do not depend on it. */
ZORVIK_API zorvik_status zorvik_set_threads(zorvik_reader *reader, unsigned threads);

/* Decodes frames first to first + count - 1 into `buffer`, interleaved, which
 * holds `buffer_size` bytes: at least count * zorvik_frame_bytes(). Any range
 * within the file may be read, in any order; only the blocks that hold it
 * are read, so memory stays flat whatever the file's size. Frames that the
 * file's blocks do not supply are zero. A damaged block is reported when a
 * range that holds it is read. */
ZORVIK_API zorvik_status zorvik_read(zorvik_reader *reader, uint64_t first, uint64_t count, void *buffer, size_t buffer_size);

/* Closes the file and frees the handle. NULL is allowed. */
ZORVIK_API void zorvik_close(zorvik_reader *reader);

/* ---- Writing ------------------------------------------------------------- */

/* Writes an NCW file at `path` from `format.frames` interleaved frames at
 * `frames`, `size` bytes: exactly frames * zorvik_frame_bytes(). Every coded
 * block is decoded again and compared with its samples before it is written.
 * The new file is written beside `path` without a name (or under a temporary
 * one), put on stable storage, and only then given the name `path`,
 * replacing an existing file in one step: a reader that has the old file
 * open keeps its samples, and on any failure the old file stays as it was
 * and nothing new is left. The directory must exist. `threads` as for
 * zorvik_set_threads. */
ZORVIK_API zorvik_status zorvik_write(const char *path, const zorvik_format *format, const void *frames,
                                      size_t size, unsigned threads);

/* Hands the writer `count` frames from frame `first` on, into `buffer`
 * (count * zorvik_frame_bytes() bytes). Returns 0, or non-zero to stop the
 * writing (it then fails with ZORVIK_ERROR_CALLBACK). The frames are asked
 * for in order, each once, on one thread at a time, not always the thread
 * that called the library. */
typedef int (*zorvik_frame_source)(void *user, uint64_t first, uint64_t count, void *buffer);

/* As zorvik_write, with the frames from `source`. */
ZORVIK_API zorvik_status zorvik_write_from(const char *path, const zorvik_format *format,
                                           zorvik_frame_source source, void *user, unsigned threads);

/* Writing into the caller's own storage. */
typedef struct zorvik_write_io {
  /* Stores `size` bytes from `buffer` at the current position and moves past
   * them; returns `size`, or -1 for a failure (anything else is one too).
   * Called on one thread at a time, not always the caller's. Required. */
  int64_t (*write)(void *user, const void *buffer, size_t size);
  /* Moves the current position to byte `offset` (the file may grow
   * there); 0 on success, -1 on failure. May be NULL: the file is then made
   * in memory and handed to `write` in one pass from its first byte, which
   * costs memory of the file's size. */
  int (*seek)(void *user, uint64_t offset);
} zorvik_write_io;

/* As zorvik_write_from, into `io` (`io_user` is handed to its callbacks).
 * The file's first byte is the first written; the offsets given to `seek`
 * count from it. On a failure the bytes written so far are no NCW file: the
 * caller discards them. */
ZORVIK_API zorvik_status zorvik_create_io(const zorvik_write_io *io, void *io_user, const zorvik_format *format,
                                          zorvik_frame_source source, void *source_user, unsigned threads);

#ifdef __cplusplus
}
#endif

#endif /* ZORVIK_H */
