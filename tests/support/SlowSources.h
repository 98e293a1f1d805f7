#pragma once
// A source that the slowed program (ZORVIK_SLOWED_BINARY, which waits before
// writing each chunk of a conversion after its first) takes seconds to
// convert, on any machine: 16 MiB of silent 16-bit stereo samples, 16
// chunks or more in either direction. A signal or kill sent while it converts
// arrives long before its output could be finished.

#include <string>

namespace zorvik::test {

// The file `name`: a WAV, or for `wav_to_ncw` false its NCW as the program
// codes it (every block present, so decoding goes through every chunk).
void WriteSlowSource(const std::string& name, bool wav_to_ncw);

}  // namespace zorvik::test
