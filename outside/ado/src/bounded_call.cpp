/*
 * Runs a call on a thread of its own and lets the caller wait for it only so long. The constructor
 * takes AdoLocks before starting the thread, and the thread gives it back only after `work`
 * returns and `done` is set. The thread holds its own copy of the shared State, so a detached
 * thread keeps its flag and condition variable after the BoundedCall is gone.
 */
#include "bounded_call.h"

#include "Connection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

namespace ado {

struct BoundedCall::State {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
};

BoundedCall::BoundedCall(std::function<void()> work) : state_(std::make_shared<State>()) {
  AdoLocks().Lock();
  try {
    thread_ = std::thread([state = state_, work = std::move(work)] {
      work();
      {
        std::lock_guard g(state->lock);
        state->done = true;
      }
      state->ended.notify_all();
      AdoLocks().Unlock();
    });
  } catch (const std::system_error&) {
    // No thread: the call is over before it began, and its results say it failed.
    state_->done = true;
    AdoLocks().Unlock();
  }
}

BoundedCall::~BoundedCall() {
  bool done;
  {
    std::lock_guard g(state_->lock);
    done = state_->done;
  }
  // A thread that never started is not joinable, so there is nothing to join or detach.
  if (!thread_.joinable()) return;
  if (done)
    thread_.join();
  else
    thread_.detach();
}

bool BoundedCall::Wait(int32_t seconds) {
  std::unique_lock g(state_->lock);
  if (seconds <= 0) {
    state_->ended.wait(g, [&] { return state_->done; });
    return true;
  }
  return state_->ended.wait_for(g, std::chrono::seconds(seconds), [&] { return state_->done; });
}

}  // namespace ado
