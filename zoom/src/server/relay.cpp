/*
 * Frames travel two ways. readFrame and writeFrame stream them over an association's socket,
 * looping until every byte has passed. sendPacket and receivePacket instead carry one whole frame
 * per packet, with up to kMaxFds descriptors attached. Both ways share encode and decode, which
 * wrap kind, sequence number and payload behind a little-endian length, and every 4-byte number
 * goes through packInt and unpackInt.
 */
#include "relay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zoomsvr {

std::string packInt(int32_t value) {
  // The cast to unsigned keeps the shifts defined for negatives: -1 packs to FF FF FF FF, and
  // 0x01020304 to 04 03 02 01, low byte first.
  auto v = static_cast<uint32_t>(value);
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

int32_t unpackInt(const std::string& bytes, size_t at) {
  // Too few bytes after `at` give 0 rather than a read past the end.
  if (bytes.size() < at + 4) return 0;
  uint32_t v = 0;
  // Walks from the highest byte down, so the bytes 04 03 02 01 yield 0x01020304.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + size_t(i)]);
  return static_cast<int32_t>(v);
}

namespace {

constexpr uint32_t kMaxFrame = 64u << 20;  // a sanity bound against a corrupt length
// A larger packet arrives truncated and is then rejected as broken.
constexpr size_t kMaxPacket = 64u << 10;   // front-door packets are small
// Caps the descriptors in one packet, and sizes the control buffers on both the sending and the
// receiving side.
constexpr size_t kMaxFds = 4;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool readAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the stream, so a frame cut short reads as a failure.
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

std::string encode(const Frame& f) {
  // The length counts kind, sequence and payload but not itself: a 3-byte payload gives length 8
  // and 12 bytes in all.
  std::string bytes = packInt(int32_t(1 + 4 + f.payload.size()));
  bytes.push_back(static_cast<char>(f.kind));
  bytes += packInt(int32_t(f.seq));
  bytes += f.payload;
  return bytes;
}

// The frame after its 4-byte length.
std::optional<Frame> decode(const char* body, size_t length) {
  // Kind and sequence take five bytes, the least a frame can hold.
  if (length < 5) return std::nullopt;
  Frame f;
  f.kind = static_cast<Kind>(body[0]);
  // unpackInt reads from a string, so the five header bytes are copied into one.
  std::string head(body, 5);
  f.seq = static_cast<uint32_t>(unpackInt(head, 1));
  f.payload.assign(body + 5, length - 5);
  return f;
}

}  // namespace

bool writeFrame(int fd, const Frame& f) {
  std::string bytes = encode(f);
  return writeAll(fd, bytes.data(), bytes.size());
}

std::optional<Frame> readFrame(int fd) {
  std::string head(4, '\0');
  if (!readAll(fd, head.data(), 4)) return std::nullopt;
  auto length = static_cast<uint32_t>(unpackInt(head, 0));
  // The bounds are checked before the body is allocated.
  if (length < 5 || length > kMaxFrame) return std::nullopt;
  std::string body(length, '\0');
  if (!readAll(fd, body.data(), length)) return std::nullopt;
  return decode(body.data(), length);
}

bool sendPacket(int fd, const Frame& frame, const std::vector<int>& fds) {
  std::string bytes = encode(frame);
  iovec iov{bytes.data(), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
  if (!fds.empty()) {
    // More than kMaxFds descriptors fails before anything is sent.
    if (fds.size() > kMaxFds) return false;
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  for (;;) {
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A short send counts as failure, since the packet is never resent in parts.
    return n == ssize_t(bytes.size());
  }
}

std::optional<Frame> receivePacket(int fd, std::vector<int>* fds) {
  std::string bytes(kMaxPacket, '\0');
  iovec iov{bytes.data(), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec.
  do n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  std::vector<int> got;
  // Descriptors are collected even from a broken packet so that each one can be closed or handed
  // on.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int d;
      std::memcpy(&d, CMSG_DATA(c) + i * sizeof(int), sizeof d);
      got.push_back(d);
    }
  }
  std::optional<Frame> f;
  // A truncated payload or control part makes the whole packet broken.
  if (n >= 4 && !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
    auto length = static_cast<uint32_t>(unpackInt(bytes, 0));
    // The frame's own length must match the packet exactly: a 12-byte packet needs length 8.
    if (length == size_t(n) - 4) f = decode(bytes.data() + 4, length);
  }
  // Without a frame, or without a place to put them, the received descriptors are closed here.
  if (!f || !fds) {
    for (int d : got) ::close(d);
    got.clear();
  }
  if (fds) *fds = std::move(got);
  return f;
}

}  // namespace zoomsvr
