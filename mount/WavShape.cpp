/*
 * Works out a WAV file's header and frame size from the format and header mode alone, before any
 * frame is decoded.
 */
#include "mount/WavShape.h"

#include "bridge/Conversion.h"
#include "bridge/WavHeader.h"

namespace zorvik::mount {

WavShape ShapeOf(const zorvik_format& Format, std::uint8_t WavHeaderMode) {
  TNCWHeader header;
  header.Channels = Format.channels;
  header.BitsPerSample = Format.bits;
  header.SampleRate = Format.samplerate;
  header.SampleCount = static_cast<std::uint32_t>(Format.frames);
  WavShape shape;
  shape.Format = Format;
  shape.Header = WavHeaderBytes(header, UseExtensibleHeader(WavHeaderMode, Format.channels, Format.bits,
                                                            Format.samplerate));
  // Left at 0, this would make DataSize() 0 and the file end after its header.
  shape.FrameBytes = static_cast<std::uint32_t>(zorvik_frame_bytes(&Format));
  return shape;
}

}  // namespace zorvik::mount
