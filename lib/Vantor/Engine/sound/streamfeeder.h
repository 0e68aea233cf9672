#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Vantor::Detail {

class AlStream;

// Keeps the streaming sources of one device filled where OpenAL cannot call back on its mixing
// thread (1.19 has no callback buffers). This is the one thread the sound layer starts itself: it
// begins with the device's first streaming effect and is joined when the device goes. It runs with
// the device's context as its thread context, wakes every few milliseconds, and calls a producer
// while holding only that stream's guard, never the registry lock.
class StreamFeeder final {
 public:
  StreamFeeder(void* context, void* device, bool pollConnection);
  ~StreamFeeder();
  StreamFeeder(const StreamFeeder&)            = delete;
  StreamFeeder& operator=(const StreamFeeder&) = delete;

  void add(AlStream& stream);
  // Once this returns no refill of the stream runs or will run.
  void remove(AlStream& stream);
  // Asks for a refill pass now rather than at the next tick. Takes no lock.
  void wake();

 private:
  void run();
  void checkConnection();

  void* const context;
  void* const device;
  const bool pollConnection;
  bool connectionLost = false;

  std::mutex registry;
  std::vector<AlStream*> streams;  // under registry
  std::condition_variable tick;
  bool stopping = false;  // under registry
  std::atomic<bool> woken{false};
  std::thread thread;
};

}  // namespace Vantor::Detail
