#include "platform/UniqueNames.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(_WIN32)
#include <process.h>
#define ZORVIK_PROCESS_NUMBER ::_getpid()
#else
#include <unistd.h>
#define ZORVIK_PROCESS_NUMBER ::getpid()
#endif

namespace zorvik {

// Seeded from the clock and the process number; splitmix64 mixes them.
std::string RandomNamePart() {
  // Atomic: outputs are prepared on several threads at once.
  static std::atomic<std::uint64_t> state =
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(ZORVIK_PROCESS_NUMBER) << 40);
  std::uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string part(6, ' ');
  for (char& c : part) {
    c = kCharacters[z % 62];
    z /= 62;
  }
  return part;
}

}  // namespace zorvik
