#include "ReferenceDecoder.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/NcwReference.h"

int reference_decode(const uint8_t* file, size_t file_size, uint8_t** samples, size_t* size) {
  const std::optional<std::vector<std::uint8_t>> decoded =
      zorvik::test::ReferenceDecode(std::vector<std::uint8_t>(file, file + file_size));
  if (!decoded) return 0;
  *size = decoded->size();
  *samples = static_cast<uint8_t*>(std::malloc(decoded->empty() ? 1 : decoded->size()));
  if (*samples == nullptr) return 0;
  if (!decoded->empty()) std::memcpy(*samples, decoded->data(), decoded->size());
  return 1;
}
