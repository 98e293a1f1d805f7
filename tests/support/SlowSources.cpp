/*
 * Writes the silent WAV directly, or has the program under test encode one in a scratch directory
 * and copies the result out.
 */
#include "support/SlowSources.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "support/ProgramRunner.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {

void WriteSlowSource(const std::string& name, bool wav_to_ncw) {
  constexpr std::uint32_t kFrames = 4u << 20;
  if (wav_to_ncw) {
    WriteSilentWavFile(name, {2, 16, 44100, kFrames, 0});
    return;
  }
  TempDir scratch;
  WriteSilentWavFile(scratch / "slow.wav", {2, 16, 44100, kFrames, 0});
  RunOptions options;
  // The relative name slow.wav resolves here, and slow.ncw is expected beside it.
  options.cwd = scratch.Path();
  if (RunInTerminal({"slow.wav"}, options).exit_code != 0) throw std::runtime_error("slow.ncw was not made");
  // The copy must finish before scratch goes out of scope and removes its directory.
  std::filesystem::copy_file(scratch / "slow.ncw", name, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace zorvik::test
