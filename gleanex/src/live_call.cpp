#include "live_call.h"

#include "server_conn.h"

#include <QCoreApplication>

namespace {

// How often the window's events are processed and the running flag looked at.
constexpr auto kStep = std::chrono::milliseconds(10);

// The threads left with a call given up that still run. Never destroyed: such a thread may
// end while the program's statics go.
struct Abandoned {
  std::mutex lock;
  std::condition_variable changed;
  int threads = 0;
};

Abandoned& abandoned() {
  static Abandoned* a = new Abandoned;
  return *a;
}

}  // namespace

void CLiveCallState::Finish() {
  {
    std::lock_guard g(lock_);
    finished_ = true;
  }
  done_.notify_all();
}

bool CLiveCallState::WaitFor(std::chrono::milliseconds ms) {
  std::unique_lock g(lock_);
  return done_.wait_for(g, ms, [&] { return finished_; });
}

LiveEnd WaitLive(CLiveCallState& state, CSearchHost* host, std::chrono::milliseconds limit,
                 const std::function<void()>& interrupt) {
  const auto start = std::chrono::steady_clock::now();
  const bool runningAtStart = !host || host->IsRunning();
  LiveEnd end = LiveEnd::Returned;
  while (!state.WaitFor(kStep)) {
    if (host) host->Repaint();
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (end == LiveEnd::Returned) {
      if (runningAtStart && host && !host->IsRunning()) end = LiveEnd::Stopped;
      else if (limit.count() > 0 && std::chrono::steady_clock::now() - start >= limit) end = LiveEnd::TimedOut;
    }
    if (end == LiveEnd::Returned) continue;
    if (!interrupt) return end;
    interrupt();
  }
  return end;
}

void WaitForAbandonedCalls() {
  Abandoned& a = abandoned();
  std::unique_lock g(a.lock);
  a.changed.wait(g, [&] { return a.threads == 0; });
}

// What the owner and the thread share, so that a thread left with a given-up call never
// touches its former owner.
struct CLiveThread::Shared {
  std::mutex lock;
  std::condition_variable wake;
  std::function<void()> task;
  std::shared_ptr<CLiveCallState> state;
  bool quit = false;
  bool leftAlone = false;  // the owner went while a given-up call still ran
};

CLiveThread::CLiveThread() : shared_(std::make_shared<Shared>()), thread_(&CLiveThread::Loop, shared_) {}

CLiveThread::~CLiveThread() {
  {
    std::lock_guard g(shared_->lock);
    shared_->quit = true;
    if (givenUp_) {
      shared_->leftAlone = true;
      std::lock_guard count(abandoned().lock);
      ++abandoned().threads;
    }
  }
  shared_->wake.notify_all();
  if (givenUp_) thread_.detach();
  else thread_.join();
}

std::shared_ptr<CLiveCallState> CLiveThread::Post(std::function<void()> task) {
  auto state = std::make_shared<CLiveCallState>();
  {
    std::lock_guard g(shared_->lock);
    shared_->task = std::move(task);
    shared_->state = state;
  }
  shared_->wake.notify_all();
  return state;
}

LiveEnd CLiveThread::Run(std::function<void()> call, CSearchHost* host, std::chrono::milliseconds limit,
                         const std::function<void()>& interrupt) {
  if (givenUp_) return LiveEnd::Stopped;
  LiveEnd end = WaitLive(*Post(std::move(call)), host, limit, interrupt);
  if (end != LiveEnd::Returned && !interrupt) givenUp_ = true;
  return end;
}

void CLiveThread::Loop(std::shared_ptr<Shared> shared) {
  for (;;) {
    std::function<void()> task;
    std::shared_ptr<CLiveCallState> state;
    {
      std::unique_lock g(shared->lock);
      shared->wake.wait(g, [&] { return shared->quit || shared->task; });
      if (!shared->task) break;
      task = std::move(shared->task);
      shared->task = nullptr;
      state = std::move(shared->state);
    }
    try {
      task();
    } catch (...) {
      // The work failed as such: the caller finds what it left.
    }
    // What the call holds goes before the call counts as ended.
    task = nullptr;
    state->Finish();
  }
  bool leftAlone = false;
  {
    std::lock_guard g(shared->lock);
    leftAlone = shared->leftAlone;
  }
  shared.reset();
  if (!leftAlone) return;
  Abandoned& a = abandoned();
  {
    std::lock_guard g(a.lock);
    --a.threads;
  }
  a.changed.notify_all();
}
