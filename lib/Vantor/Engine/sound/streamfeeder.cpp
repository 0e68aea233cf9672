#include "streamfeeder.h"

#include "alstream.h"
#include "openal.h"

#include <Vantor/system/threadname.h>
#include <Vantor/utility/log.h>

#include <algorithm>
#include <chrono>

using namespace Vantor::Detail;

namespace {
// A block lasts about 23 ms at 44.1 kHz; waking at a fraction of that keeps the queue topped up.
constexpr auto period = std::chrono::milliseconds(4);
}  // namespace

StreamFeeder::StreamFeeder(void* context, void* device, bool pollConnection)
    : context(context), device(device), pollConnection(pollConnection) {
  thread = std::thread([this] { run(); });
}

StreamFeeder::~StreamFeeder() {
  {
    std::lock_guard<std::mutex> lock(registry);
    stopping = true;
  }
  tick.notify_all();
  thread.join();
}

void StreamFeeder::add(AlStream& stream) {
  std::lock_guard<std::mutex> lock(registry);
  streams.push_back(&stream);
}

void StreamFeeder::remove(AlStream& stream) {
  {
    std::lock_guard<std::mutex> lock(registry);
    streams.erase(std::remove(streams.begin(), streams.end(), &stream), streams.end());
  }
  // The feeder takes a stream's guard before it lets go of the registry, so a refill that found the
  // stream still listed holds the guard now; waiting for it is enough.
  std::lock_guard<std::mutex> wait(stream.guard);
}

void StreamFeeder::wake() {
  woken = true;
  tick.notify_one();
}

void StreamFeeder::run() {
  ThreadName::setCurrent("Sound feeder");
  OpenAl::get().alcSetThreadContext(static_cast<ALCcontext*>(context));
  std::unique_lock<std::mutex> lock(registry);
  while (!stopping) {
    for (size_t i = 0; i < streams.size(); ++i) {
      AlStream* stream = streams[i];
      std::unique_lock<std::mutex> streamLock(stream->guard);
      lock.unlock();
      stream->refill();
      streamLock.unlock();
      lock.lock();
    }
    if (pollConnection) {
      lock.unlock();
      checkConnection();
      lock.lock();
    }
    tick.wait_for(lock, period, [this] { return stopping || woken.load(); });
    woken = false;
  }
  lock.unlock();
  OpenAl::get().alcSetThreadContext(nullptr);
}

void StreamFeeder::checkConnection() {
  if (connectionLost) return;
  ALCint connected = ALC_TRUE;
  OpenAl::get().alcGetIntegerv(static_cast<ALCdevice*>(device), ALC_CONNECTED, 1, &connected);
  if (connected == ALC_FALSE) {
    connectionLost = true;
    Vantor::Log::e("sound device disconnected");
  }
}
