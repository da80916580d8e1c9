// Calls into an ODBC driver that may not come back: a server that takes the connection and
// then says nothing holds FreeTDS in its log-in for good, whatever its time-outs say. Such a
// call runs on a thread of its own, and its caller waits for it only so long; a call that
// outlasts the wait is left to end alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace ado {

class BoundedCall {
 public:
  /// \brief Starts `work` on a thread of its own. Whatever it touches must live as long as
  /// it runs: it holds that by value or by shared pointer, never by reference to the caller.
  explicit BoundedCall(std::function<void()> work);
  /// \brief Waits for the thread when the call has ended, else lets it go on alone (the
  /// library stays loaded until it ends).
  ~BoundedCall();
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  /// \brief Waits up to `seconds` (0 or less: as long as it takes); true once the call has
  /// ended, and what it wrote may then be read.
  bool Wait(int32_t seconds);

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace ado
