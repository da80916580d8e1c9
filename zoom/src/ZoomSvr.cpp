// Methods of CZoomSvr: the window-driven Z39.50 server.
//
// YAZ's front end runs in server processes of their own (server/host_process.h): a listener,
// and a process per association that it forks. A relay thread of this object decides which
// association is served (one at a time), carries each request of that association to the
// window as a posted WM_ZOOMSVR_REQUEST and waits at most 10 seconds for the window's answer
// (SetRsCount or SetRecord) before it tells the client that none came. It notices a client
// that hangs up and a listener that ends, which it starts again.
#include "ZoomSvr.h"

#include "server/host_process.h"
#include "server/record_bytes.h"
#include "server/relay.h"

#include <platform/codepage.h>
#include <platform/text.h>
#include <ui/handles.h>
#include <ui/messages.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zoom {
namespace {

constexpr uint32_t WM_ZOOMSVR_REQUEST = 0x1011;
constexpr auto kAnswerTimeout = std::chrono::seconds(10);
constexpr int32_t kSearchFailed = 1;
constexpr int32_t kNoAnswer = 0x5001;
constexpr int32_t kAlreadyRunning = -1;
constexpr int32_t kNotListening = -2;
// Requests whose message the window handled without answering, kept so that their late
// answers can be told apart from the answers of later requests.
constexpr size_t kMaxOwed = 1024;

class Courier;

}  // namespace

struct CZoomSvr::State {
  enum class Want { Nothing, Count, Record };

  std::mutex lock;
  std::u16string query;
  std::u16string peer;
  int32_t queryCodePage = 0;
  int32_t resultCodePage = 0;
  ui::HWND window = 0;

  // The request now waiting for the window (seq 0: none) and its answer once one came.
  // Requests are numbered from 1 over the object's life.
  uint64_t lastSeq = 0;
  uint64_t waitingSeq = 0;
  Want want = Want::Nothing;
  bool answered = false;
  int32_t count = 0;
  std::string record;

  // Which request an answer belongs to. The window's answer carries no request identity: one
  // given while the window handles a request's message is that request's; one given at any
  // other time belongs to the oldest request whose message was handled without an answer,
  // and, when there is none, to the request waiting now.
  struct Delivery {
    uint64_t seq;
    std::thread::id thread;
    bool answered = false;
  };
  std::vector<Delivery> delivering;  // innermost last (a handler may run a nested loop)
  std::deque<uint64_t> owed;         // oldest first

  bool stopping = false;
  std::atomic<bool> running{false};  // a listener serves, or is being started again
  int wake = -1;                     // eventfd: an answer came, or the object stops
  std::thread relay;
  Courier* courier = nullptr;        // in the window's thread; none without a window

  // The request an answer given now belongs to (0: none); lock held.
  uint64_t answerTarget() {
    if (!delivering.empty() && delivering.back().thread == std::this_thread::get_id()) {
      Delivery& d = delivering.back();
      if (d.answered) return 0;  // a second answer to one message
      d.answered = true;
      return d.seq;
    }
    if (!owed.empty()) {
      uint64_t seq = owed.front();
      owed.pop_front();
      return seq;
    }
    return waitingSeq;
  }
  // Whether an answer of `kind` given now is the waiting request's; lock held. An answer
  // owed to a request that was given up is used up here and dropped.
  bool takesAnswer(Want kind) {
    uint64_t target = answerTarget();
    return target != 0 && target == waitingSeq && want == kind && !answered;
  }
  void signal() const {  // lock held
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
  }
};

namespace {

using State = CZoomSvr::State;

// A request's message on its way to the window.
class Carrier : public QEvent {
 public:
  Carrier(uint64_t seq, ui::WPARAM w, ui::LPARAM l) : QEvent(type()), seq(seq), wParam(w), lParam(l) {}
  static QEvent::Type type() {
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
  }
  uint64_t seq;
  ui::WPARAM wParam;
  ui::LPARAM lParam;
};

// Lives in the window's thread and hands it each request's message there, in the order
// posted, noting meanwhile which request's message is being handled.
class Courier : public QObject {
 public:
  explicit Courier(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool event(QEvent* e) override {
    if (e->type() != Carrier::type()) return QObject::event(e);
    const auto* c = static_cast<Carrier*>(e);
    ui::HWND window;
    ui::WPARAM w;
    ui::LPARAM l;
    {
      std::lock_guard g(state_->lock);
      window = state_->window;
      w = c->wParam;
      l = c->lParam;
      state_->delivering.push_back({c->seq, std::this_thread::get_id()});
    }
    ui::LRESULT result = 0;
    ui::SendStatus status = ui::sendMessage(window, WM_ZOOMSVR_REQUEST, w, l, &result);
    std::lock_guard g(state_->lock);
    State::Delivery d = state_->delivering.back();
    state_->delivering.pop_back();
    // A message the window handled without answering is owed its answer.
    if (!d.answered && status == ui::SendStatus::Done) {
      state_->owed.push_back(d.seq);
      if (state_->owed.size() > kMaxOwed) state_->owed.pop_front();
    }
    return true;
  }

 private:
  std::shared_ptr<State> state_;
};

// The one server of the process: a second object's Startup is refused while it runs.
std::atomic<State*> g_server{nullptr};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Whether the client behind a socket has hung up (or the socket is unknown: -1).
bool hungUp(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// The relay thread: the served association, its request waiting for the window, and the
// listener.
class Relay {
 public:
  Relay(std::shared_ptr<State> s, zoomsvr::HostProcess host, std::string address)
      : s_(std::move(s)), host_(host), address_(std::move(address)) {}

  void run() {
    while (step()) {
    }
    endServed();
    zoomsvr::stopHost(host_);
  }

 private:
  struct Association {
    int channel = -1;
    int client = -1;    // our copy of the client's socket, to see it hang up (-1: unknown)
    bool left = false;  // its client hung up
  };
  struct Pending {
    zoomsvr::Kind answer;
    uint32_t seq;  // the association's number for the request
    std::chrono::steady_clock::time_point deadline;
  };

  // One round of the loop; false when the object stops or the listener is gone for good.
  bool step() {
    enum { Wake, Door, Ended, Channel, Client, Count };
    int wake;
    {
      std::lock_guard g(s_->lock);
      wake = s_->wake;
    }
    pollfd p[Count] = {{wake, POLLIN, 0}, {host_.fd, POLLIN, 0}, {host_.pidfd, POLLIN, 0},
                       {served_ ? served_->channel : -1, POLLIN, 0},
                       {served_ ? served_->client : -1, POLLRDHUP, 0}};
    int timeout = -1;
    if (pending_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_->deadline -
                                                                        std::chrono::steady_clock::now());
      timeout = int(std::max<int64_t>(left.count(), 0)) + 1;
    }
    if (poll(p, Count, timeout) < 0) return true;
    if (p[Wake].revents) {
      std::lock_guard g(s_->lock);
      uint64_t n;
      [[maybe_unused]] ssize_t r = ::read(s_->wake, &n, sizeof n);
      if (s_->stopping) return false;
    }
    if (p[Ended].revents) return restart();
    // The served association first: a client that left is seen before the next one comes in.
    if (p[Client].revents & (POLLRDHUP | POLLHUP | POLLERR)) clientLeft();
    if (p[Channel].revents) readChannel();
    if (p[Door].revents && !readDoor()) return restart();
    answerIfDone();
    return true;
  }

  // The listener ended: its associations' processes went with it. It is started again on
  // the same address; false when it cannot be.
  bool restart() {
    endServed();
    zoomsvr::hostEnded(host_);
    zoomsvr::stopHost(host_);
    host_ = zoomsvr::startHost(address_);
    return host_.running();
  }

  // An association's process at the front door; false when the listener is gone.
  bool readDoor() {
    std::vector<int> fds;
    std::optional<zoomsvr::Frame> f = zoomsvr::receivePacket(host_.fd, &fds);
    if (!f) {
      // The listener's end is closed only when it ends.
      pollfd p{host_.fd, POLLRDHUP, 0};
      return !(poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)));
    }
    if (f->kind != zoomsvr::Kind::Hello || fds.empty()) {
      for (int& fd : fds) closeFd(fd);
      return true;
    }
    Association a{fds[0], fds.size() > 1 ? fds[1] : -1};
    for (size_t i = 2; i < fds.size(); ++i) closeFd(fds[i]);
    // One association at a time: the served one keeps the server unless its client left.
    if (served_ && !served_->left && !hungUp(served_->client)) {
      zoomsvr::writeFrame(a.channel, {zoomsvr::Kind::Refused, 0, {}});
      closeFd(a.channel);
      closeFd(a.client);
      return true;
    }
    endServed();
    if (!zoomsvr::writeFrame(a.channel, {zoomsvr::Kind::Accepted, 0, {}})) {
      closeFd(a.channel);
      closeFd(a.client);
      return true;
    }
    served_ = a;
    std::lock_guard g(s_->lock);
    s_->peer = platform::fromUtf8(f->payload);
    return true;
  }

  // The client of the served association hung up: its request is given up, and the server
  // is free for the next client at once.
  void clientLeft() {
    giveUp();
    closeFd(served_->client);
    served_->left = true;
  }

  void readChannel() {
    std::optional<zoomsvr::Frame> f = zoomsvr::readFrame(served_->channel);
    if (!f) {
      endServed();
      return;
    }
    if (f->kind == zoomsvr::Kind::Search) {
      {
        std::lock_guard g(s_->lock);
        int cp = s_->queryCodePage == platform::CP_UTF8 ? platform::CP_UTF8 : platform::CP_ACP;
        s_->query = platform::toWide(cp, f->payload);
      }
      ask(State::Want::Count, zoomsvr::Kind::Count, f->seq, 0, 0);
    } else if (f->kind == zoomsvr::Kind::Fetch) {
      ask(State::Want::Record, zoomsvr::Kind::Record, f->seq, 1, zoomsvr::unpackInt(f->payload, 0));
    }
  }

  // Posts the request to the window; the answer, or the time-out, comes through step().
  void ask(State::Want want, zoomsvr::Kind answer, uint32_t seq, ui::WPARAM w, ui::LPARAM l) {
    giveUp();
    pending_ = Pending{answer, seq, std::chrono::steady_clock::now() + kAnswerTimeout};
    std::lock_guard g(s_->lock);
    const uint64_t number = ++s_->lastSeq;
    s_->waitingSeq = number;
    s_->want = want;
    s_->answered = false;
    // Made and posted under the lock that the courier takes before it reads the message:
    // Qt's own queue orders nothing that a checker of threads could see.
    if (s_->courier) QCoreApplication::postEvent(s_->courier, new Carrier(number, w, l));
  }

  // Sends the answer that came, or the time-out's diagnostic once the wait is over.
  void answerIfDone() {
    if (!pending_) return;
    std::string payload;
    {
      std::lock_guard g(s_->lock);
      bool got = s_->answered;
      if (!got && std::chrono::steady_clock::now() < pending_->deadline) return;
      if (pending_->answer == zoomsvr::Kind::Count)
        payload = zoomsvr::packInt(got ? 0 : kSearchFailed) + zoomsvr::packInt(got ? s_->count : 0);
      else
        payload = zoomsvr::packInt(got ? 0 : kNoAnswer) + (got ? s_->record : std::string());
    }
    zoomsvr::writeFrame(served_->channel, {pending_->answer, pending_->seq, payload});
    giveUp();
  }

  // No request waits any more; an answer still owed to it is dropped when it comes.
  void giveUp() {
    pending_.reset();
    std::lock_guard g(s_->lock);
    s_->waitingSeq = 0;
    s_->want = State::Want::Nothing;
    s_->answered = false;
  }

  void endServed() {
    giveUp();
    if (!served_) return;
    closeFd(served_->channel);
    closeFd(served_->client);
    served_.reset();
  }

  std::shared_ptr<State> s_;
  zoomsvr::HostProcess host_;
  std::string address_;
  std::optional<Association> served_;
  std::optional<Pending> pending_;
};

}  // namespace

CZoomSvr::CZoomSvr() : state_(std::make_shared<State>()) {}

CZoomSvr::~CZoomSvr() { Cleanup(); }

int32_t CZoomSvr::Startup(int32_t lParentWnd, int32_t lQueryCP, int32_t lResultCP) {
  if (state_->running) return kAlreadyRunning;
  // What a relay that gave up on its listener left behind.
  Cleanup();
  State* none = nullptr;
  if (!g_server.compare_exchange_strong(none, state_.get())) return kAlreadyRunning;
  const auto window = static_cast<ui::HWND>(lParentWnd);
  {
    std::lock_guard g(state_->lock);
    state_->window = window;
    state_->queryCodePage = lQueryCP;
    state_->resultCodePage = lResultCP;
    state_->stopping = false;
    state_->waitingSeq = 0;
    state_->want = State::Want::Nothing;
    state_->owed.clear();  // nothing of an earlier run is owed
  }
  const std::string address = zoomsvr::listenAddress();
  zoomsvr::HostProcess host = zoomsvr::startHost(address);
  if (!host.running()) {
    // The address could not be bound (or the server program is missing): say so.
    g_server = nullptr;
    return kNotListening;
  }
  {
    std::lock_guard g(state_->lock);
    state_->wake = eventfd(0, EFD_CLOEXEC);
  }
  // Each message goes to the window from the window's own thread. A program without a
  // window (or with one already gone) answers without messages.
  if (QObject* w = ui::objectOf(window)) {
    auto* courier = new Courier(state_);
    if (w->thread() != QThread::currentThread()) courier->moveToThread(w->thread());
    std::lock_guard g(state_->lock);
    state_->courier = courier;
  }
  state_->running = true;
  state_->relay = std::thread([s = state_, host, address] {
    Relay(s, host, address).run();
    // Stopped by Cleanup, or the listener could not be started again: either way the
    // server runs no more and another Startup may start it.
    s->running = false;
    State* self = s.get();
    g_server.compare_exchange_strong(self, nullptr);
  });
  return 0;
}

std::u16string CZoomSvr::GetPeerName() {
  std::lock_guard g(state_->lock);
  return state_->peer;
}

void CZoomSvr::SetRsCount(int32_t lCount) {
  std::lock_guard g(state_->lock);
  if (!state_->takesAnswer(State::Want::Count)) return;
  state_->count = lCount;
  state_->answered = true;
  state_->signal();
}

void CZoomSvr::SetRecord(const std::u16string& szRecord) {
  int32_t codePage;
  {
    std::lock_guard g(state_->lock);
    codePage = state_->resultCodePage;
  }
  std::string bytes = zoomsvr::isoRecord(szRecord, codePage);
  std::lock_guard g(state_->lock);
  if (!state_->takesAnswer(State::Want::Record)) return;
  state_->record = std::move(bytes);
  state_->answered = true;
  state_->signal();
}

void CZoomSvr::Cleanup() {
  if (state_->relay.joinable()) {
    {
      std::lock_guard g(state_->lock);
      state_->stopping = true;
      state_->signal();
    }
    state_->relay.join();
  }
  State* self = state_.get();
  g_server.compare_exchange_strong(self, nullptr);
  Courier* courier;
  bool handingOver = false;
  {
    std::lock_guard g(state_->lock);
    courier = state_->courier;
    state_->courier = nullptr;
    state_->peer.clear();
    for (const State::Delivery& d : state_->delivering) handingOver |= d.thread == std::this_thread::get_id();
  }
  if (courier) {
    // Not while it hands a message over on this very thread (the window may stop the
    // server from its handler).
    if (courier->thread() == QThread::currentThread() && !handingOver) delete courier;
    else courier->deleteLater();
  }
  std::lock_guard g(state_->lock);
  if (state_->wake >= 0) ::close(state_->wake);
  state_->wake = -1;
}

std::u16string CZoomSvr::GetQuery() {
  std::lock_guard g(state_->lock);
  return state_->query;
}

}  // namespace zoom
