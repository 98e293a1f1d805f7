#pragma once
// The mount's log: standard error in the foreground, the system's log in the
// background. Each line names the source file it is about and the reason.

#include <mutex>
#include <set>
#include <string>

namespace zorvik::mount {

class MountLog {
 public:
  void SendToSystemLog();
  void Write(const std::string& Line);
  // Writes Line only the first time it is given (a damaged block the kernel
  // asks for twice is named once); a bounded number of lines is remembered.
  void WriteOnce(const std::string& Line);

 private:
  std::mutex mutex_;
  bool system_log_ = false;
  std::set<std::string> written_;
};

}  // namespace zorvik::mount
