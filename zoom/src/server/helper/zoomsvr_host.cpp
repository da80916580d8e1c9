// zoomsvr-host: YAZ's generic front-end server for ZoomSvr, run as a process of its own.
//
// The front end installs its own SIGTERM and SIGCHLD handlers and keeps its listener open
// after it stops; in a process of its own none of that touches the host program, and ending
// the process frees the port. It forks a process per association, so that a client whose
// packets crash the front end ends only its own association. Each association's process
// asks the ZoomSvr object (through the front door on descriptor 3) whether it is served,
// and relays every query and record request of its client over a stream of its own to the
// object, which answers through its window.
//
// Usage: zoomsvr-host <listening address>
#include "../relay.h"

#include <yaz/backend.h>
#include <yaz/oid_db.h>
#include <yaz/proto.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zoomsvr::Frame;
using zoomsvr::Kind;

constexpr int kRefused = 2;
constexpr int kSearchFailed = 1;
constexpr int kNoRecord = 0x5006;
constexpr int kNoAnswer = 0x5001;
constexpr int kOutOfRange = 13;  // Bib-1: present request out of range
constexpr int kSortRefused = 0x2001;
constexpr int kServiceRefused = 0x3001;
constexpr int kScanRefused = 0x1001;
constexpr char kNotSupported[] = "Service not support";
constexpr int kDirectoryEntries = 100;

// This process is the listener, or (forked by the front end) the process of one
// association: its association, accepted or refused by the object.
pid_t g_listener = 0;
bool g_served = false;
int g_channel = -1;    // the association's own stream to the object
int g_client = -1;     // the client's socket
uint32_t g_seq = 0;
int32_t g_count = 0;   // hits of the last search, for last-in-set

// The client's socket. The front end does not tell it to the back end; in the process of
// one association it is the one connected TCP socket.
int clientSocket() {
  int found = -1;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long n = std::strtol(e->d_name, &end, 10);
    if (!end || *end || n == dirfd(dir)) continue;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(int(n), reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    if (peer.ss_family == AF_INET || peer.ss_family == AF_INET6) {
      found = int(n);
      break;
    }
  }
  closedir(dir);
  return found;
}

// Sends a request and waits for its answer. The object bounds the wait by its own
// time-out and always answers, unless the client hangs up meanwhile: the object sees that
// too and answers nothing, and neither does this process. The end of the stream means
// the object is gone.
std::optional<std::string> ask(Kind kind, const std::string& payload, Kind answer) {
  Frame request{kind, ++g_seq, payload};
  if (!zoomsvr::writeFrame(g_channel, request)) _exit(0);
  for (;;) {
    pollfd p[2] = {{g_channel, POLLIN, 0}, {g_client, POLLRDHUP, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[0].revents) {
      std::optional<Frame> f = zoomsvr::readFrame(g_channel);
      if (!f) _exit(0);
      if (f->kind == answer && f->seq == request.seq) return f->payload;
      continue;
    }
    if (p[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) return std::nullopt;
  }
}

// The client's address without the "tcp:" of its comstack and, for an IPv4 client on a
// dual-stack listener, without the IPv6 mapping prefix.
std::string peerAddress(const char* name) {
  std::string peer = name ? name : "";
  if (peer.compare(0, 4, "tcp:") == 0) peer.erase(0, 4);
  if (peer.compare(0, 7, "::ffff:") == 0) peer.erase(0, 7);
  return peer;
}

// The term of a query that is a single attributes-plus-term operand with an octet-string
// term; nothing for any other shape.
bool singleTerm(const Z_Query* q, std::string* term) {
  if (!q || (q->which != Z_Query_type_1 && q->which != Z_Query_type_101)) return false;
  const Z_RPNStructure* s = q->u.type_1->RPNStructure;
  if (!s || s->which != Z_RPNStructure_simple) return false;
  const Z_Operand* op = s->u.simple;
  if (op->which != Z_Operand_APT) return false;
  const Z_Term* t = op->u.attributesPlusTerm->term;
  if (t->which != Z_Term_general) return false;
  term->assign(reinterpret_cast<const char*>(t->u.general->buf), size_t(t->u.general->len));
  return true;
}

int search(void* handle, bend_search_rr* rr) {
  rr->hits = 0;
  g_count = 0;  // until the window answers, no position is a hit
  std::string term;
  if (!singleTerm(rr->query, &term)) {
    rr->errcode = kSearchFailed;
    return 0;
  }
  std::optional<std::string> reply = ask(Kind::Search, term, Kind::Count);
  if (!reply) {
    rr->errcode = kSearchFailed;
    return 0;
  }
  const std::string& answer = *reply;
  int32_t status = zoomsvr::unpackInt(answer, 0);
  if (status != 0) {
    rr->errcode = status;
    return 0;
  }
  // A count below 0 from the window is no hit at all.
  g_count = std::max(zoomsvr::unpackInt(answer, 4), 0);
  rr->hits = g_count;
  rr->errcode = 0;
  return 0;
}

// USMARC when the directory holds an 008 entry, else UNIMARC.
const Odr_oid* syntaxOf(const std::string& record) {
  for (size_t at = 24, n = 0; n < kDirectoryEntries && at + 3 <= record.size(); at += 12, ++n) {
    if (record[at] == '\x1E') break;
    if (record.compare(at, 3, "008") == 0) return yaz_oid_recsyn_usmarc;
  }
  return yaz_oid_recsyn_unimarc;
}

int fetch(void* handle, bend_fetch_rr* rr) {
  // Only the positions of the last search's hits are the window's to answer; any other is
  // refused here, with the position as additional information, as yaz-ztest does.
  if (rr->number < 1 || rr->number > g_count) {
    rr->errcode = kOutOfRange;
    rr->errstring = odr_strdup(rr->stream, std::to_string(rr->number).c_str());
    return 0;
  }
  std::optional<std::string> reply = ask(Kind::Fetch, zoomsvr::packInt(rr->number), Kind::Record);
  if (!reply) {
    rr->errcode = kNoAnswer;
    return 0;
  }
  const std::string& answer = *reply;
  int32_t status = zoomsvr::unpackInt(answer, 0);
  std::string record = answer.size() > 4 ? answer.substr(4) : std::string();
  if (status != 0) {
    rr->errcode = status;
    return 0;
  }
  if (record.empty()) {
    rr->errcode = kNoRecord;
    return 0;
  }
  rr->len = int(record.size());
  rr->record = static_cast<char*>(odr_malloc(rr->stream, record.size() + 1));
  std::memcpy(rr->record, record.data(), record.size() + 1);
  rr->last_in_set = rr->number >= g_count ? 1 : 0;
  rr->basename = odr_strdup(rr->stream, "Default");
  rr->output_format = odr_oiddup(rr->stream, syntaxOf(record));
  rr->errcode = 0;
  return 0;
}

int present(void*, bend_present_rr*) { return 0; }

int deleteSets(void*, bend_delete_rr* rr) {
  rr->delete_status = 1;
  if (rr->num_setnames > 0 && rr->statuses) rr->statuses[0] = 1;
  return 0;
}

// Sort, extended services and scan are not offered; each says so with its own code.
template <int Code, typename Request>
int notSupported(void*, Request* rr) {
  rr->errcode = Code;
  rr->errstring = odr_strdup(rr->stream, kNotSupported);
  return 0;
}

int explain(void*, bend_explain_rr* rr) {
  rr->explain_buf = odr_strdup(rr->stream, "<explain>Z39.50 service of a ZoomSvr host program</explain>");
  return 0;
}

// What a refused association answers to whatever it is sent after its init: the refusal's
// code, and nothing is asked of the object.
template <typename Request>
int refuse(void*, Request* rr) {
  rr->errcode = kRefused;
  return 0;
}

int refuseDelete(void*, bend_delete_rr* rr) {
  rr->delete_status = kRefused;
  return 0;
}

// Asks the object whether this association is served: only one is at a time. The process
// hands the object its stream and the client's socket through the front door, which it
// then closes: the front door's end tells the object that the listener is gone.
bool admitted(const std::string& peer) {
  // This process ends with the listener (and so with the object).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_listener) _exit(0);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  g_channel = pair[0];
  g_client = clientSocket();
  std::vector<int> fds = {pair[1]};
  if (g_client >= 0) fds.push_back(g_client);
  bool sent = zoomsvr::sendPacket(zoomsvr::kRelayFd, Frame{Kind::Hello, 0, peer}, fds);
  ::close(pair[1]);
  ::close(zoomsvr::kRelayFd);
  if (!sent) return false;
  std::optional<Frame> verdict = zoomsvr::readFrame(g_channel);
  return verdict && verdict->kind == Kind::Accepted;
}

bend_initresult* init(bend_initrequest* q) {
  auto* r = static_cast<bend_initresult*>(odr_malloc(q->stream, sizeof(bend_initresult)));
  std::memset(r, 0, sizeof *r);
  r->handle = &g_served;
  if (getpid() == g_listener || g_channel >= 0 || !admitted(peerAddress(q->peer_name))) {
    // Refused (one client at a time): whatever the client sent after its init, in the same
    // write or later, is answered with the refusal's code before the association closes.
    q->bend_search = refuse<bend_search_rr>;
    q->bend_fetch = refuse<bend_fetch_rr>;
    q->bend_present = refuse<bend_present_rr>;
    q->bend_delete = refuseDelete;
    q->bend_sort = refuse<bend_sort_rr>;
    q->bend_esrequest = refuse<bend_esrequest_rr>;
    q->bend_scan = refuse<bend_scan_rr>;
    r->errcode = kRefused;
    return r;
  }
  g_served = true;
  g_count = 0;  // a new client has searched nothing yet
  q->bend_search = search;
  q->bend_fetch = fetch;
  q->bend_present = present;
  q->bend_delete = deleteSets;
  q->bend_sort = notSupported<kSortRefused, bend_sort_rr>;
  q->bend_esrequest = notSupported<kServiceRefused, bend_esrequest_rr>;
  q->bend_scan = notSupported<kScanRefused, bend_scan_rr>;
  q->bend_explain = explain;
  r->errcode = 0;
  return r;
}

// The association's end: its process ends with it.
void closeAssociation(void*) {}

void started(statserv_options_block*) {
  zoomsvr::sendPacket(zoomsvr::kRelayFd, Frame{Kind::Listening, 0, {}});
}

// Ends the listener and every association's process as soon as the object's end of the
// front door is gone (its program ended or crashed), so that no orphan keeps the port.
// Only watches for the hang-up: nothing else comes in at the front door.
void watchRelay() {
  for (;;) {
    pollfd p{zoomsvr::kRelayFd, POLLRDHUP, 0};
    if (poll(&p, 1, -1) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
      kill(0, SIGKILL);
      _exit(0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <listening address>\n", argv[0]);
    return 2;
  }
  g_listener = getpid();
  // A client whose packets make the front end fail ends its own process, and leaves no
  // core file behind.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::thread(watchRelay).detach();
  statserv_options_block* control = statserv_getcontrol();
  control->bend_start = started;
  statserv_setcontrol(control);
  std::string listen = argv[1];
  // The front end forks a process per association (its default mode): whatever one
  // client's packets do to it ends that association alone.
  char program[] = "ZoomSvr", timeoutFlag[] = "-t", minutes[] = "60";
  char* args[] = {program, listen.data(), timeoutFlag, minutes, nullptr};
  int rc = statserv_main(4, args, init, closeAssociation);
  // An association's process ends with its association.
  if (getpid() != g_listener) _exit(0);
  // Ended without ever listening (the address could not be bound): say so.
  zoomsvr::sendPacket(zoomsvr::kRelayFd, Frame{Kind::BindFailed, 0, {}});
  return rc == 0 ? 1 : rc;
}
