// Calls that may take long (a server's answer, a rule script) made on another thread while
// the window stays alive: the window's events are processed until the call returns, so that
// 停止 and the window's close are seen at once, whatever the server or the script does.
//
// A call is given up only when the run is stopped while it is under way (停止 or the
// window's close clears the running flag) or when it runs past its time limit; a call made
// after the run was stopped still runs to its end, as the current item's work does.
//
// Every hand-over between the window's thread and a worker goes through the worker's mutex
// and condition variables: the task in, the call's end (and whatever its result holds) out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class CSearchHost;

/// How a call made while the window stays alive ended.
enum class LiveEnd { Returned, Stopped, TimedOut };

/// What the caller and the thread of one call share: whether it has returned.
class CLiveCallState {
 public:
  void Finish();
  bool WaitFor(std::chrono::milliseconds ms);

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool finished_ = false;
};

/// \brief Waits until `state` has finished, processing the window's events meanwhile (and
/// letting `host` paint what it holds back). When the run is stopped during the wait (`host`
/// says so) or `limit` passes (0: none), it calls `interrupt` and goes on waiting, calling it
/// again every few milliseconds until the call returns; without `interrupt` it gives the call
/// up at once.
LiveEnd WaitLive(CLiveCallState& state, CSearchHost* host, std::chrono::milliseconds limit,
                 const std::function<void()>& interrupt);

/// \brief Waits until every thread left with a call given up has ended (each call is bounded
/// by its own time-out): the program's end must not tear its libraries down under them.
void WaitForAbandonedCalls();

/// One thread that runs calls one at a time, each while the window stays alive: the worker of
/// one server for a run (its objects are only ever used from it), of the record server's
/// storing, or of a script engine (which keeps the stack of the thread it started on).
class CLiveThread {
 public:
  CLiveThread();
  /// Ends the thread once it is idle. A thread whose call was given up is left to end by
  /// itself when that call returns (WaitForAbandonedCalls waits for it).
  ~CLiveThread();
  CLiveThread(const CLiveThread&) = delete;
  CLiveThread& operator=(const CLiveThread&) = delete;

  /// \brief Runs `call` on this thread and waits for it as WaitLive does. Without
  /// `interrupt`, a call still running at a stop or past `limit` is given up (as by Call).
  LiveEnd Run(std::function<void()> call, CSearchHost* host, std::chrono::milliseconds limit,
              const std::function<void()>& interrupt);
  /// \brief Runs `call` on this thread while the window stays alive; its result, or nothing
  /// when the run was stopped during the call. A stopped call is given up: the thread
  /// finishes it alone and takes no further call (every later call answers nothing at once).
  /// `call` must own what it uses, since it may outlive its caller; what it holds is let go
  /// on this thread, before the call counts as ended.
  template <class R>
  std::optional<R> Call(std::function<R()> call, CSearchHost* host);
  /// \brief Whether a call was given up: the thread is no longer usable.
  bool givenUp() const { return givenUp_; }

 private:
  struct Shared;
  std::shared_ptr<CLiveCallState> Post(std::function<void()> task);
  static void Loop(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  bool givenUp_ = false;
};

template <class R>
std::optional<R> CLiveThread::Call(std::function<R()> call, CSearchHost* host) {
  if (givenUp_) return std::nullopt;
  struct Result {
    R value{};
  };
  auto result = std::make_shared<Result>();
  std::shared_ptr<CLiveCallState> state = Post([result, task = std::move(call)] {
    try {
      result->value = task();
    } catch (...) {
      // The objects failed as such: the call answers its default.
    }
  });
  if (WaitLive(*state, host, std::chrono::milliseconds(0), {}) != LiveEnd::Returned) {
    givenUp_ = true;
    return std::nullopt;
  }
  return std::move(result->value);
}
