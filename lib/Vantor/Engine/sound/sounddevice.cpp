/*
 * Connects one OpenAL context to the process-wide output and creates effects on it. The
 * constructor obtains the shared device, creates the context, probes the extensions and then sets
 * up distance model and event callbacks, in that order because each step uses the one before.
 * Listener calls enter the context through AlContextScope for their duration. Streams that need
 * refilling share one feeder per SoundDevice. Teardown runs the other way: feeder, context, then
 * this object's share of the output.
 */
#include "sounddevice.h"

#include "alcontextscope.h"
#include "alextensions.h"
#include "openal.h"
#include "sound.h"
#include "soundeffect.h"
#include "soundproducer.h"
#include "streamfeeder.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

using namespace Vantor;

namespace {

constexpr ALenum metersPerUnit           = 0x20004;  // AL_METERS_PER_UNIT
constexpr ALenum stopSourcesOnDisconnect = 0x19AB;   // AL_STOP_SOURCES_ON_DISCONNECT_SOFT
constexpr ALCenum allDevicesSpecifier    = 0x1013;   // ALC_ALL_DEVICES_SPECIFIER

constexpr int eventDisconnected   = 0x19A6;  // AL_EVENT_TYPE_DISCONNECTED_SOFT
constexpr int playbackDevice      = 0x19D4;  // ALC_PLAYBACK_DEVICE_SOFT
constexpr int eventDefaultChanged = 0x19D6;  // ALC_EVENT_TYPE_DEFAULT_DEVICE_CHANGED_SOFT
constexpr int eventDeviceAdded    = 0x19D7;  // ALC_EVENT_TYPE_DEVICE_ADDED_SOFT
constexpr int eventDeviceRemoved  = 0x19D8;  // ALC_EVENT_TYPE_DEVICE_REMOVED_SOFT

// Of the event types subscribed to in the constructor, an added playback device produces a log
// line and the others are ignored.
void onSystemEvent(int type, int deviceType, void*, int, const char*, void*) {
  if (type == eventDeviceAdded && deviceType == playbackDevice) Log::d("reopen sound device: ");
}

}  // namespace

// Owns the opened handle; the output closes when the last shared_ptr to it goes.
struct SoundDevice::Device {
  ALCdevice* dev = nullptr;

  explicit Device(ALCdevice* dev) : dev(dev) {}
  ~Device() { Detail::OpenAl::get().alcCloseDevice(dev); }
};

// Holds the output by weak_ptr, so this list never keeps it open. Once the last SoundDevice is
// gone, the next one opens it afresh.
struct SoundDevice::PhysicalDeviceList {
  std::mutex sync;
  std::weak_ptr<Device> val;

  static PhysicalDeviceList& inst() {
    static PhysicalDeviceList list;
    return list;
  }

  std::shared_ptr<Device> device(std::string_view name) {
    // Held across the opening as well, so that two threads creating their first device cannot both
    // open the output.
    std::lock_guard<std::mutex> lock(sync);
    if (auto live = val.lock()) return live;

    // A string_view need not end in NUL, which alcOpenDevice requires. An empty name becomes a
    // null pointer, which asks for the default output.
    const std::string owned(name);
    const Detail::OpenAl& al = Detail::OpenAl::get();
    ALCdevice* dev           = al.alcOpenDevice(owned.empty() ? nullptr : owned.c_str());
    if (dev == nullptr) throw std::system_error(SoundErrc::NoDevice);
    std::shared_ptr<Device> shared;
    try {
      shared = std::make_shared<Device>(dev);
    } catch (...) {
      // make_shared can fail before a Device owns the handle, so it has to be closed by hand here.
      al.alcCloseDevice(dev);
      throw;
    }
    val = shared;
    return shared;
  }
};

struct SoundDevice::Data {
  std::shared_ptr<Device> dev;
  ALCcontext* context = nullptr;
  Detail::AlExtensions ext;
  std::mutex feederSync;
  std::unique_ptr<Detail::StreamFeeder> feeder;

  // Reopens the shared device on the system's current default output; contexts and sources survive.
  static void onDisconnect(int, unsigned, unsigned, int, const char*, void* user) {
    auto* self = static_cast<Data*>(user);
    self->ext.reopenDevice(self->dev->dev, nullptr, nullptr);
  }

  // The feeder was given the context and must stop before the context is destroyed. It is reset
  // explicitly because members are destroyed only after this body, which is also when dev lets go
  // of the output.
  ~Data() {
    feeder.reset();
    if (context != nullptr) Detail::OpenAl::get().alcDestroyContext(context);
  }
};

SoundDevice::SoundDevice() : SoundDevice(std::string_view()) {}

// If a step throws, the already built Data cleans up after itself; its destructor accepts a
// context that is still null.
SoundDevice::SoundDevice(std::string_view name) : data(std::make_unique<Data>()) {
  data->dev                = PhysicalDeviceList::inst().device(name);
  const Detail::OpenAl& al = Detail::OpenAl::get();
  data->context            = al.alcCreateContext(data->dev->dev, nullptr);
  if (data->context == nullptr) throw std::system_error(SoundErrc::NoDevice);

  {
    // The al calls act on the current context, so everything in this block needs the scope.
    Detail::AlContextScope scope(data->context);
    data->ext = Detail::AlExtensions::probe(data->dev->dev);
    // The linear model without clamping: with a reference distance of 0 an effect fades from the
    // listener to its maximum distance.
    al.alDistanceModel(AL_LINEAR_DISTANCE);
    if (data->ext.eventControl) {
      const int types[] = {eventDisconnected};
      data->ext.eventControl(1, types, AL_TRUE);
      // Data lives on the heap and SoundDevice cannot be copied, so this pointer holds as long as
      // the object does.
      data->ext.eventCallback(&Data::onDisconnect, data.get());
    }
    if (data->ext.systemEventControl) {
      const int types[] = {eventDeviceRemoved, eventDeviceAdded, eventDefaultChanged};
      data->ext.systemEventControl(3, types, ALC_TRUE);
      data->ext.systemEventCallback(&onSystemEvent, data.get());
    }
    // Lets sources keep their state through a lost output, so they can go on once onDisconnect has
    // reopened it.
    if (data->ext.holdOnDisconnect) al.alDisable(stopSourcesOnDisconnect);
    al.alListenerf(metersPerUnit, 100.f);
  }
  al.alcProcessContext(data->context);
}

SoundDevice::~SoundDevice() = default;

std::vector<SoundDevice::Props> SoundDevice::devices() {
  const Detail::OpenAl* al = nullptr;
  try {
    al = &Detail::OpenAl::get();
  } catch (const std::system_error&) {
    return {};  // without a library there is no output to list
  }
  return parseDeviceList(al->alcGetString(nullptr, allDevicesSpecifier));
}

// For "A", NUL, "BC", NUL, NUL the loop takes "A", moves on by 2, takes "BC", moves on by 3 and
// stops at the empty name. A null list gives an empty result.
std::vector<SoundDevice::Props> SoundDevice::parseDeviceList(const char* list) {
  std::vector<Props> out;
  if (list == nullptr) return out;
  while (*list != '\0') {
    const size_t length = std::strlen(list);
    Props p;
    // A name that does not fit is cut, keeping the terminating NUL.
    std::memcpy(p.name, list, std::min(length, sizeof(p.name) - 1));
    out.push_back(p);
    list += length + 1;
  }
  return out;
}

SoundEffect SoundDevice::load(const Sound& clip) {
  return SoundEffect(*this, clip);
}

SoundEffect SoundDevice::load(std::unique_ptr<SoundProducer>&& producer) {
  return SoundEffect(*this, std::move(producer));
}

// The local clip may die on return because the effect shares its samples. A file with an unknown
// signature gives an empty effect, not an error.
SoundEffect SoundDevice::load(const char* path) {
  Sound clip(path);
  return SoundEffect(*this, clip);
}

SoundEffect SoundDevice::load(IDevice& input) {
  Sound clip(input);
  return SoundEffect(*this, clip);
}

// The context is passed explicitly here and in suspend, so neither needs an AlContextScope.
void SoundDevice::process() {
  Detail::OpenAl::get().alcProcessContext(data->context);
}

void SoundDevice::suspend() {
  Detail::OpenAl::get().alcSuspendContext(data->context);
}

void SoundDevice::setListenerPosition(const Vec3& p) {
  setListenerPosition(p.x, p.y, p.z);
}

void SoundDevice::setListenerDirection(const Vec3& forward, const Vec3& up) {
  setListenerDirection(forward.x, forward.y, forward.z, up.x, up.y, up.z);
}

void SoundDevice::setListenerPosition(float x, float y, float z) {
  Detail::AlContextScope scope(data->context);
  Detail::OpenAl::get().alListener3f(AL_POSITION, x, y, z);
}

void SoundDevice::setListenerDirection(float fx, float fy, float fz, float ux, float uy, float uz) {
  // OpenAL expects both vectors in one array, forward first and then up.
  const float orientation[6] = {fx, fy, fz, ux, uy, uz};
  Detail::AlContextScope scope(data->context);
  Detail::OpenAl::get().alListenerfv(AL_ORIENTATION, orientation);
}

// The gain belongs to the listener of this context: it scales all effects of this SoundDevice, but
// not those of others on the same output.
void SoundDevice::setGlobalVolume(float volume) {
  Detail::AlContextScope scope(data->context);
  Detail::OpenAl::get().alListenerf(AL_GAIN, volume);
}

void* SoundDevice::context() const {
  return data->context;
}

const Detail::AlExtensions& SoundDevice::extensions() const {
  return data->ext;
}

// The lock ensures that effects created on several threads at once get the same feeder. The
// reference stays valid until Data is destroyed.
Detail::StreamFeeder& SoundDevice::feeder() {
  std::lock_guard<std::mutex> lock(data->feederSync);
  if (!data->feeder)
    data->feeder =
        std::make_unique<Detail::StreamFeeder>(data->context, data->dev->dev, data->ext.disconnectQuery);
  return *data->feeder;
}
