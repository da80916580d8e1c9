// A Z39.50 client of the tests' own over a plain socket: it writes whatever bytes a test
// makes (several requests in one write, or a malformed one) and reads the server's APDUs.
#pragma once

#include <yaz/odr.h>
#include <yaz/pquery.h>
#include <yaz/proto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

namespace zsvr {

/// \brief The BER bytes of an APDU.
inline std::string encoded(Z_APDU* apdu) {
  ODR o = odr_createmem(ODR_ENCODE);
  std::string bytes;
  if (z_APDU(o, &apdu, 0, nullptr)) {
    int len = 0;
    char* buf = odr_getbuf(o, &len, nullptr);
    bytes.assign(buf, size_t(len));
  }
  odr_destroy(o);
  return bytes;
}

/// \brief An init request as yaz-client sends it.
inline std::string initRequest() {
  ODR o = odr_createmem(ODR_ENCODE);
  std::string bytes = encoded(zget_APDU(o, Z_APDU_initRequest));
  odr_destroy(o);
  return bytes;
}

/// \brief A search request of database Default for a query in prefix notation.
inline std::string searchRequest(const char* pqf) {
  ODR o = odr_createmem(ODR_ENCODE);
  Z_APDU* apdu = zget_APDU(o, Z_APDU_searchRequest);
  Z_SearchRequest* r = apdu->u.searchRequest;
  static char database[] = "Default";
  static char* databases[] = {database};
  r->num_databaseNames = 1;
  r->databaseNames = databases;
  auto* q = static_cast<Z_Query*>(odr_malloc(o, sizeof(Z_Query)));
  q->which = Z_Query_type_1;
  q->u.type_1 = p_query_rpn(o, pqf);
  r->query = q;
  std::string bytes = encoded(apdu);
  odr_destroy(o);
  return bytes;
}

/// What the server answered, as far as the tests look.
struct Answer {
  int which = -1;          // Z_APDU_initResponse, Z_APDU_searchResponse, ...
  bool accepted = false;   // init: result; search: a result without diagnostic
  long hits = -1;          // search
  int diagnostic = 0;      // search: the non-surrogate diagnostic's code
};

class RawClient {
 public:
  /// \brief Connects to 127.0.0.1 (or `address`, IPv4 or IPv6) on `port`.
  explicit RawClient(int port, const std::string& address = "127.0.0.1") {
    sockaddr_storage a{};
    socklen_t len;
    if (address.find(':') != std::string::npos) {
      auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
      a6->sin6_family = AF_INET6;
      a6->sin6_port = htons(uint16_t(port));
      inet_pton(AF_INET6, address.c_str(), &a6->sin6_addr);
      len = sizeof *a6;
    } else {
      auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
      a4->sin_family = AF_INET;
      a4->sin_port = htons(uint16_t(port));
      inet_pton(AF_INET, address.c_str(), &a4->sin_addr);
      len = sizeof *a4;
    }
    fd_ = socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0) close();
  }
  ~RawClient() { close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& bytes) {
    size_t at = 0;
    while (fd_ >= 0 && at < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += size_t(n);
    }
    return fd_ >= 0;
  }
  /// \brief The next APDU within `timeoutMs`; nothing when the server closed the connection
  /// (closed() then tells so) or was silent that long.
  std::optional<Answer> next(int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (std::optional<Answer> a = decodeOne()) return a;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (fd_ < 0 || left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      input_.append(buf, size_t(n));
    }
  }
  /// \brief Whether the server closed the connection (seen by next()).
  bool closed() const { return closed_; }
  /// \brief Hangs up without a Close request.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::optional<Answer> decodeOne() {
    if (input_.empty()) return std::nullopt;
    ODR o = odr_createmem(ODR_DECODE);
    odr_setbuf(o, input_.data(), int(input_.size()), 0);
    Z_APDU* apdu = nullptr;
    std::optional<Answer> a;
    if (z_APDU(o, &apdu, 0, nullptr)) {
      a = Answer{apdu->which};
      if (apdu->which == Z_APDU_initResponse) {
        a->accepted = *apdu->u.initResponse->result != 0;
      } else if (apdu->which == Z_APDU_searchResponse) {
        Z_SearchResponse* r = apdu->u.searchResponse;
        a->hits = long(*r->resultCount);
        a->accepted = *r->searchStatus != 0;
        if (r->records && r->records->which == Z_Records_NSD)
          a->diagnostic = int(*r->records->u.nonSurrogateDiagnostic->condition);
        else if (r->records && r->records->which == Z_Records_multipleNSD &&
                 r->records->u.multipleNonSurDiagnostics->num_diagRecs > 0 &&
                 r->records->u.multipleNonSurDiagnostics->diagRecs[0]->which == Z_DiagRec_defaultFormat)
          a->diagnostic = int(*r->records->u.multipleNonSurDiagnostics->diagRecs[0]->u.defaultFormat->condition);
      }
      input_.erase(0, size_t(odr_offset(o)));
    }
    odr_destroy(o);
    return a;
  }

  int fd_ = -1;
  bool closed_ = false;
  std::string input_;
};

}  // namespace zsvr
