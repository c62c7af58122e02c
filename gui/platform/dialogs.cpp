#include "gui/platform/dialogs.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "core/threads.hpp"

namespace corvane::platform {

namespace {

constexpr DialogProgram kPrograms[] = {DialogProgram::Zenity, DialogProgram::KDialog};

const char* program_name(DialogProgram program) {
  return program == DialogProgram::Zenity ? "zenity" : "kdialog";
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

std::string glob_patterns(const std::vector<std::string>& extensions) {
  std::string patterns;
  for (const auto& extension : extensions) {
    if (!patterns.empty()) patterns += ' ';
    patterns += "*." + extension;
  }
  return patterns;
}

std::vector<std::string> zenity_command(const DialogRequest& request) {
  std::vector<std::string> command{"zenity", "--file-selection"};
  using Mode = DialogRequest::Mode;
  if (request.mode == Mode::ChooseFolder) {
    command.push_back("--directory");
    return command;
  }
  if (request.mode == Mode::SaveFile) command.push_back("--save");
  if (request.mode == Mode::SaveFile && request.confirm_overwrite) command.push_back("--confirm-overwrite");
  if (!request.extensions.empty())
    command.push_back("--file-filter=" + request.filter_name + " | " + glob_patterns(request.extensions));
  if (request.mode == Mode::SaveFile && !request.default_name.empty())
    command.push_back("--filename=" + request.default_name);
  return command;
}

// kdialog takes the starting place and the filter as positional arguments;
// an empty starting place keeps its own default, and for a save a bare file
// name there is the proposed name.
std::vector<std::string> kdialog_command(const DialogRequest& request) {
  using Mode = DialogRequest::Mode;
  if (request.mode == Mode::ChooseFolder) return {"kdialog", "--getexistingdirectory"};
  std::vector<std::string> command{"kdialog"};
  if (request.mode == Mode::SaveFile) {
    command.push_back("--getsavefilename");
    command.push_back(request.default_name);
  } else {
    command.push_back("--getopenfilename");
    command.push_back("");
  }
  if (!request.extensions.empty())
    command.push_back(request.filter_name + " (" + glob_patterns(request.extensions) + ")");
  return command;
}

// Closes a descriptor once, whichever way the function that owns it returns.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

struct Child {
  pid_t pid;
  Fd output;  // the read end of the child's standard output
};

class SpawnActions {
public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
};

// Starts `command` through PATH with its standard output on a pipe, its
// standard input and error on /dev/null (nothing of it may reach our stderr).
// Returns the system's error number on failure.
std::variant<Child, int> spawn_with_output(const std::vector<std::string>& command) {
  int ends[2];
  // Close-on-exec so that no other child started meanwhile inherits an end
  // and keeps the pipe open past this child's exit.
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  Fd read_end(ends[0]);
  Fd write_end(ends[1]);

  SpawnActions actions;
  int failed = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (failed == 0) failed = posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1);
  if (failed == 0) failed = posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  if (failed != 0) return failed;

  std::vector<char*> argv;
  for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  failed = posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (failed != 0) return failed;
  return Child{pid, std::move(read_end)};
}

std::string read_to_end(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return bytes;
    }
  }
}

// The exit status, or -1 when the child did not exit normally.
int wait_for_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DialogChoice dialog_choice(std::string output, int exit_status) {
  if (exit_status != 0) return std::nullopt;
  if (!output.empty() && output.back() == '\n') output.pop_back();
  // An empty answer names no file: treat it as a cancel rather than hand the
  // application a path it would resolve to the working folder.
  if (output.empty()) return std::nullopt;
  return output;
}

// The dialog programs not yet reaped, so that the editor can take them down
// when it ends. Never destroyed: an awaiting thread may still use it then.
struct RunningDialogs {
  std::mutex mutex;
  std::vector<pid_t> pids;
};

RunningDialogs& running_dialogs() {
  static RunningDialogs* running = new RunningDialogs;
  return *running;
}

void note_running(pid_t pid) {
  RunningDialogs& running = running_dialogs();
  std::lock_guard lock(running.mutex);
  running.pids.push_back(pid);
}

// Before the child is reaped: until then its id cannot name another process.
void forget_running(pid_t pid) {
  RunningDialogs& running = running_dialogs();
  std::lock_guard lock(running.mutex);
  std::erase(running.pids, pid);
}

DialogChoice await_choice(Child& child) {
  // Read to the end before reaping: the child may block on a full pipe.
  std::string output = read_to_end(child.output.get());
  forget_running(child.pid);
  return dialog_choice(std::move(output), wait_for_exit(child.pid));
}

Result<Child> spawn_dialog(const DialogRequest& request) {
  std::string reasons;
  for (DialogProgram program : kPrograms) {
    auto spawned = spawn_with_output(dialog_command(program, request));
    if (auto* child = std::get_if<Child>(&spawned)) return std::move(*child);
    if (!reasons.empty()) reasons += "; ";
    reasons += std::string(program_name(program)) + ": " + os_error_text(std::get<int>(spawned));
  }
  return Error::message("no file dialog program could be started (" + reasons + ")");
}

}  // namespace

std::vector<std::string> dialog_command(DialogProgram program, const DialogRequest& request) {
  return program == DialogProgram::Zenity ? zenity_command(request) : kdialog_command(request);
}

Result<Receiver<DialogChoice>> start_dialog(const DialogRequest& request, Waker waker) {
  if (!display_available())
    return Error::message("no display for a file dialog (DISPLAY and WAYLAND_DISPLAY unset)");
  auto child = spawn_dialog(request);
  if (!child) return std::move(child).error();

  auto [sender, receiver] = make_channel<DialogChoice>();
  const pid_t pid = child->pid;
  note_running(pid);
  const int refused = threads::start_detached(
      [child = std::move(*child), sender = std::move(sender), waker = std::move(waker)]() mutable {
        sender.send(await_choice(child));
        waker.request_repaint();
      });
  if (refused != 0) {
    // A dialog nobody awaits would answer into the void: take it down.
    forget_running(pid);
    ::kill(pid, SIGTERM);
    wait_for_exit(pid);
    return Error::message("could not start the file dialog thread: " + std::generic_category().message(refused));
  }
  return std::move(receiver);
}

void end_dialogs() {
  RunningDialogs& running = running_dialogs();
  std::lock_guard lock(running.mutex);
  for (pid_t pid : running.pids) ::kill(pid, SIGTERM);
}

}  // namespace corvane::platform
