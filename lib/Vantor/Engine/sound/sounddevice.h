#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/utility/export.h>

#include <memory>
#include <string_view>
#include <vector>

namespace Vantor {

class IDevice;
class Sound;
class SoundEffect;
class SoundProducer;

namespace Detail {
struct AlExtensions;
class StreamFeeder;
}  // namespace Detail

// One OpenAL context on the process's one physical output: the first device opens it, the others
// play on it whatever name they ask for, and it closes with the last. Effects must die first.
class VANTOR_API SoundDevice final {
 public:
  struct Props {
    char name[256] = {};
  };

  SoundDevice();
  explicit SoundDevice(std::string_view name);
  ~SoundDevice();
  SoundDevice(const SoundDevice&)            = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // The outputs the library lists; none where there is no library (OpenAL32.dll on Windows).
  static std::vector<Props> devices();

  SoundEffect load(const Sound& clip);
  SoundEffect load(std::unique_ptr<SoundProducer>&& producer);
  SoundEffect load(const char* path);
  SoundEffect load(IDevice& input);

  void process();
  void suspend();

  void setListenerPosition(const Vec3& p);
  void setListenerPosition(float x, float y, float z);
  void setListenerDirection(const Vec3& forward, const Vec3& up);
  void setListenerDirection(float fx, float fy, float fz, float ux, float uy, float uz);
  void setGlobalVolume(float volume);

 private:
  struct Data;
  struct Device;
  struct PhysicalDeviceList;

  std::unique_ptr<Data> data;

  void* context() const;
  const Detail::AlExtensions& extensions() const;
  // The device's feeder thread, started on first use.
  Detail::StreamFeeder& feeder();
  // Splits OpenAL's list of NUL-terminated names (ending with an empty one).
  static std::vector<Props> parseDeviceList(const char* list);

  friend class SoundEffect;
  friend struct SoundDeviceAccess;  // the tests look at the context
};

}  // namespace Vantor
