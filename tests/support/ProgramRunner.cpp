/*
 * Runs the program under test as a child process and collects its output, error output and way of
 * ending. The child is forked with its descriptors redirected, either to pipes or to a
 * pseudo-terminal, then sets its limits and replaces itself with the program. The parent closes
 * its copies of the child's ends, drains both streams until they end or time runs out, and only
 * then waits for the child. That order matters: a child blocked on a full pipe would never exit.
 */
#include "support/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <util.h>  // forkpty; Linux has it in <pty.h>
#else
#include <pty.h>
#endif

#include <cerrno>
#include <stdexcept>

namespace zorvik::test {

namespace {

// Zero means no limit. The soft and hard limits are set alike, so the program cannot simply raise
// its own again.
void LimitResource(int resource, std::uint64_t bytes) {
  if (bytes == 0) return;
  const struct rlimit limit = {bytes, bytes};
  if (::setrlimit(resource, &limit) != 0) ::_exit(126);
}

// Runs in the forked child and never returns. Failures leave through _exit, which skips the exit
// handlers and the buffered output copied from the test process. The test sees them as exit code
// 126 when the setup fails and 127 when the program cannot be started.
[[noreturn]] void ExecProgram(const std::vector<std::string>& args, const RunOptions& options) {
  if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
  // Ignored, SIGXFSZ does not kill the program at the file-size limit: its
  // write fails instead. It stays ignored across exec.
  if (options.file_size_limit > 0) ::signal(SIGXFSZ, SIG_IGN);
  LimitResource(RLIMIT_FSIZE, options.file_size_limit);
  LimitResource(RLIMIT_AS, options.memory_limit);
  // The words of the launcher come first: with the launcher "nice" and the argument "-h", the
  // command is nice, the program, -h.
  std::vector<std::string> command(options.launcher);
  command.push_back(options.program.empty() ? ProgramPath() : options.program);
  command.insert(command.end(), args.begin(), args.end());
  // These pointers lead into the strings of command, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// The monotonic clock does not jump when the system time is set, so a delay measured with it stays
// true.
double SecondsNow() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sends the signal of the options once the output holds their text and the
// delay has passed.
class SignalSender {
 public:
  SignalSender(pid_t child, const RunOptions& options) : child_(child), options_(options) {}

  bool Pending() const { return options_.signal != 0 && !sent_; }

  void Check(const std::string& out) {
    if (!Pending()) return;
    // The time is taken once, when the text first appears, and the delay counts from there. An
    // empty text is found at once.
    if (seen_at_ < 0 && out.find(options_.signal_after) != std::string::npos) seen_at_ = SecondsNow();
    if (seen_at_ >= 0 && SecondsNow() >= seen_at_ + options_.signal_delay_ms / 1000.0) {
      ::kill(child_, options_.signal);
      sent_ = true;
    }
  }

 private:
  pid_t child_;
  // Held by reference, so the options must outlive the sender.
  const RunOptions& options_;
  double seen_at_ = -1;
  bool sent_ = false;
};

// Reads both descriptors until each reports its end, or until the deadline,
// when the child is killed.
void Drain(int out_fd, int err_fd, pid_t child, const RunOptions& options, RunResult& result) {
  // The clock counts whole seconds and has to pass the deadline: a timeout of 10 runs out when it
  // reads 11 more than at the start, plus up to one wait in poll.
  const time_t deadline = ::time(nullptr) + options.timeout_seconds;
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  SignalSender sender(child, options);
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::time(nullptr) > deadline) {
      ::kill(child, SIGKILL);
      break;
    }
    sender.Check(result.out);
    // While a signal is due, the wait is 1 ms, so that it goes out on time even if the child
    // writes nothing. Otherwise waking once a second is enough to notice the deadline.
    const int ready = ::poll(fds, 2, sender.Pending() ? 1 : 1000);
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed stream may report only a hang-up or an error, so those lead to a read too; the
      // read then shows the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream no longer wakes the loop while the
        // other is still open.
        fds[i].fd = -1;  // end of data (a pty reports EIO once the child is gone)
        --open_count;
      }
    }
  }
}

void Reap(pid_t child, RunResult& result) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Exactly one of the two tells the story: a normal exit gives its code and signal 0, a killed
  // child gives -1 and the signal's number.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

std::string ProgramPath() { return ZORVIK_BINARY; }

RunResult RunOnPipe(const std::vector<std::string>& args, const RunOptions& options) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Standard input is at its end from the start, so a program that reads it does not wait.
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ExecProgram(args, options);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The write ends are closed in the parent by now. If it still held them, the pipes would never
  // report their end and Drain would run until the deadline.
  RunResult result;
  Drain(out_pipe[0], err_pipe[0], child, options, result);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  Reap(child, result);
  return result;
}

// Input and output go to the terminal, while the error output keeps its own pipe so that the two
// can be told apart.
RunResult RunInTerminal(const std::vector<std::string>& args, const RunOptions& options) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  struct termios modes {};
  ::tcgetattr(slave, &modes);
  // The modes are set before the fork, so they hold from the program's first byte.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // no LF to CR LF translation
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(slave, TCSANOW, &modes);
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // Only the leader of a session without a terminal can take one as its controlling terminal, so
  // setsid comes before the ioctl.
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(err_pipe[1], 2);
    ::close(master);
    ::close(slave);
    ::close(err_pipe[0]);
    ExecProgram(args, options);
  }
  ::close(slave);
  ::close(err_pipe[1]);
  RunResult result;
  Drain(master, err_pipe[0], child, options, result);
  ::close(master);
  ::close(err_pipe[0]);
  Reap(child, result);
  return result;
}

// Every line gets its ending, the last one too: "a" and "b" become "a\r\nb\r\n". The terminal
// above adds no CR, so the program must write it itself.
std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace zorvik::test
