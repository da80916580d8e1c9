// The relay between the Z39.50 server processes and the ZoomSvr object that spawned them.
//
// The listening process and the object share one packet socket (the front door): the
// listener says that it listens, and each association's process, forked by the listener,
// comes through it once to hand the object a stream socket of its own and the client's
// socket. Everything else about the association travels over its own stream, one frame per
// request or answer.
//
// Frame: 4-byte length of what follows (little-endian), 1-byte kind, 4-byte sequence
// number, then the payload. Sizes are not fixed: a query term or a record is as long as
// it is. On the front door one frame is one packet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zoomsvr {

enum class Kind : uint8_t {
  // From the listening process, at the front door.
  Listening = 'L',   // the listener is bound; payload empty
  BindFailed = 'B',  // statserv_main ended without listening; payload empty
  // From an association's process: at the front door with two descriptors (its stream,
  // the client's socket), payload the client's address; then over its stream.
  Hello = 'H',
  Search = 'S',      // payload: the term's bytes
  Fetch = 'F',       // payload: 4-byte position, counted from 1
  // From the object, over an association's stream.
  Accepted = 'A',    // the association is served
  Refused = 'R',     // another association is being served
  Count = 'c',       // payload: 4-byte status (0, or the diagnostic), 4-byte hit count
  Record = 'r',      // payload: 4-byte status, then the ISO 2709 record's bytes
};

struct Frame {
  Kind kind{};
  uint32_t seq = 0;
  std::string payload;
};

/// \brief Writes one frame whole; false when the peer is gone.
bool writeFrame(int fd, const Frame& frame);
/// \brief Reads one frame; nothing at the end of the stream or on a broken frame.
std::optional<Frame> readFrame(int fd);

/// \brief Sends one frame as one packet, with `fds` passed along; false when the peer is gone.
bool sendPacket(int fd, const Frame& frame, const std::vector<int>& fds = {});
/// \brief Receives one packet; the descriptors that came with it go to *fds (the caller
/// closes them). Nothing at the end of the stream or on a broken packet (whose
/// descriptors are closed).
std::optional<Frame> receivePacket(int fd, std::vector<int>* fds = nullptr);

/// \brief 4 bytes little-endian, and back.
std::string packInt(int32_t value);
int32_t unpackInt(const std::string& bytes, size_t at);

/// The descriptor number under which the server process finds the front door.
inline constexpr int kRelayFd = 3;
/// The server program's file name, in the folder of libzoom.so.
inline constexpr char kServerProgram[] = "zoomsvr-host";

}  // namespace zoomsvr
