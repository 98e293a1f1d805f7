/*
 * Sends each line to standard error until SendToSystemLog switches the object over to the system's
 * log, with one mutex guarding the switch, the output and the remembered lines.
 */
#include "mount/MountLog.h"

#include <iostream>

#include "platform/EntryStatus.h"

namespace zorvik::mount {

namespace {
constexpr std::size_t kRemembered = 10000;
}

void MountLog::SendToSystemLog() {
  const std::lock_guard lock(mutex_);
  OpenSystemLog("zorvik-mount");
  system_log_ = true;
}

void MountLog::Write(const std::string& Line) {
  const std::lock_guard lock(mutex_);
  if (system_log_) {
    WriteSystemLog(Line);
  } else {
    std::cerr << "zorvik-mount: " << Line << std::endl;
  }
}

void MountLog::WriteOnce(const std::string& Line) {
  {
    const std::lock_guard lock(mutex_);
    if (written_.size() >= kRemembered) written_.clear();
    if (!written_.insert(Line).second) return;
  }
  // Write locks the same non-recursive mutex, so WriteOnce must have let go of it by here.
  Write(Line);
}

}  // namespace zorvik::mount
