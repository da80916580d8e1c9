// Starting and ending the server processes of ZoomSvr.
#pragma once

#include <sys/types.h>

#include <string>

namespace zoomsvr {

/// The listening process (leader of a process group that holds the processes of its
/// associations too) and the object's end of the front door.
struct HostProcess {
  pid_t pid = -1;
  int fd = -1;      // the front door (packets)
  int pidfd = -1;   // readable once the listening process has ended
  bool running() const { return pid > 0; }
};

/// \brief The listening address: $QORVEL_ZOOMSVR_LISTEN when set and not empty, else
/// "tcp:@:210" (TCP port 210 of every interface).
std::string listenAddress();

/// \brief Starts the server process on `address` and waits until it listens; a process
/// that is not running when the address could not be bound (or the program is missing).
HostProcess startHost(const std::string& address);

/// \brief Whether the listening process has ended (it is then reaped).
bool hostEnded(HostProcess& host);

/// \brief Ends the listening process and the processes of its associations at once (the
/// kernel then frees the port) and closes the object's descriptors.
void stopHost(HostProcess& host);

}  // namespace zoomsvr
