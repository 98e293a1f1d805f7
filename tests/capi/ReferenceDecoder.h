/* The tests' own NCW decoder, written from the format alone
 * (tests/codec/NcwReference.h), for the C tests of the library. */
#ifndef ZORVIK_TEST_REFERENCE_DECODER_H
#define ZORVIK_TEST_REFERENCE_DECODER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes a whole NCW file. Returns 1 and a malloc'd buffer of the
 * interleaved samples (*samples, *size bytes; free it) when the format
 * defines them; 0 when the file cannot be decoded. */
int reference_decode(const uint8_t *file, size_t file_size, uint8_t **samples, size_t *size);

#ifdef __cplusplus
}
#endif

#endif
