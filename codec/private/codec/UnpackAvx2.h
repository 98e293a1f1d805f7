#pragma once
// Delta bit unpackers for 2- and 3-byte samples that work on a group of 8
// values at a time in AVX2 registers. They store the same bytes as the
// portable kernels and read and write no more than those do.

#include <cstdint>

#include "codec/UnpackKernels.h"

namespace zorvik {

// Whether this processor runs the AVX2 kernels (false where the build has none).
bool ProcessorHasAvx2();

// The AVX2 kernel for samples of `bytes` and values of `width` bits, or
// nullptr where there is none: the build has no AVX2 kernels (a processor or
// compiler without them), or the sizes are other than 2 or 3 bytes and 1 to
// 8 * bytes bits. Call it only where ProcessorHasAvx2().
UnpackBitsFn Avx2Unpacker(unsigned bytes, std::int32_t width);

}  // namespace zorvik
