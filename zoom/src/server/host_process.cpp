/*
 * Starts the server program as a child that leads its own process group, hands it the front-door
 * socket on kRelayFd, and counts it as running only once it sends Listening within 10 seconds. A
 * pidfd then lets callers poll for its end, and hostEnded and stopHost kill its whole group and
 * reap it.
 */
#include "host_process.h"

#include "relay.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace zoomsvr {
namespace {

constexpr int kStartTimeoutMs = 10000;

// The server program lies beside the library that holds this code.
std::string programPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&programPath), &info) == 0 || !info.dli_fname) return kServerProgram;
  return (std::filesystem::path(info.dli_fname).parent_path() / kServerProgram).string();
}

// The listener leads a process group of its own: killing the group ends the processes
// of its associations with it.
void reap(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  // Retrying on EINTR makes sure the listener is reaped and not left as a zombie.
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string listenAddress() {
  const char* v = std::getenv("QORVEL_ZOOMSVR_LISTEN");
  // An unset or empty variable gives the default address.
  return v && *v ? v : "tcp:@:210";
}

HostProcess startHost(const std::string& address) {
  HostProcess host;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return host;
  // dup2 onto the same number would keep the close-on-exec flag.
  if (pair[1] == kRelayFd) {
    // Moved above kRelayFd first, so adddup2 makes a new descriptor whose close-on-exec flag is
    // clear and the child keeps it.
    int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, kRelayFd + 1);
    ::close(pair[1]);
    pair[1] = moved;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], kRelayFd);
  // The child inherits nothing above kRelayFd, such as the parent's other sockets.
  posix_spawn_file_actions_addclosefrom_np(&actions, kRelayFd + 1);
  std::string program = programPath();
  std::string listen = address;
  char* argv[] = {program.data(), listen.data(), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the group's id the child's pid, which reap's kill(-pid) relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pair[1]);
  if (rc != 0) {
    ::close(pair[0]);
    return host;
  }
  pollfd p{pair[0], POLLIN, 0};
  std::optional<Frame> first;
  // A child that exits, fails to bind, or stays silent past the time-out leaves first empty or of
  // another kind.
  if (poll(&p, 1, kStartTimeoutMs) > 0) first = receivePacket(pair[0]);
  int pidfd = first && first->kind == Kind::Listening ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (pidfd < 0) {
    reap(pid);
    ::close(pair[0]);
    return host;
  }
  host.pid = pid;
  host.fd = pair[0];
  host.pidfd = pidfd;
  return host;
}

bool hostEnded(HostProcess& host) {
  // A host that was never started counts as ended.
  if (host.pid <= 0) return true;
  pollfd p{host.pidfd, POLLIN, 0};
  // A zero time-out only checks whether the pidfd is readable, that is, whether the listener has
  // exited.
  if (poll(&p, 1, 0) <= 0) return false;
  // Its associations' processes go with it.
  reap(host.pid);
  host.pid = -1;
  return true;
}

void stopHost(HostProcess& host) {
  if (host.pid > 0) reap(host.pid);
  host.pid = -1;
  for (int* fd : {&host.fd, &host.pidfd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

}  // namespace zoomsvr
