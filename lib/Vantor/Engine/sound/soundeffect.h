#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/utility/export.h>

#include <cstdint>
#include <memory>

namespace Vantor {

class Sound;
class SoundDevice;
class SoundProducer;

// One source on a device, playing a clip or streaming from a producer. An empty effect (made from an
// empty clip, or default-constructed) has no source: it never plays, and every setter does nothing.
class VANTOR_API SoundEffect final {
 public:
  SoundEffect();
  SoundEffect(SoundEffect&& other) noexcept;
  // Swaps the two effects: the one held here before dies with `other`.
  SoundEffect& operator=(SoundEffect&& other) noexcept;
  ~SoundEffect();

  void play();
  void pause();

  bool isEmpty() const;
  bool isFinished() const;

  uint64_t timeLength() const;
  uint64_t currentTime() const;
  // The sample frames the output has played: of a stream, counted from its first block, whatever its
  // producer wrote into them (silence too); of a clip, its offset. What a stream's producer has
  // written but the output still holds is not counted.
  uint64_t playedFrames() const;

  void setPosition(const Vec3& p);
  void setPosition(float x, float y, float z);
  Vec3 position() const;
  float x() const;
  float y() const;
  float z() const;

  void setMaxDistance(float distance);
  void setVolume(float volume);
  float volume() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;

  SoundEffect(SoundDevice& dev, const Sound& clip);
  SoundEffect(SoundDevice& dev, std::unique_ptr<SoundProducer>&& producer);

  void queryPosition(float out[3]) const;

  friend class SoundDevice;
  friend struct SoundEffectAccess;  // the tests look at the source and call the stream callback
};

}  // namespace Vantor
