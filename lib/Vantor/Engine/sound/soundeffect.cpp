/*
 * Plays either a decoded clip or a live producer through one OpenAL source. For a clip, Impl
 * creates and owns the buffer and source itself; for a producer, an AlStream supplies them and
 * pulls samples through bufferCallback, with the device's feeder thread added where the stream
 * needs it. The public methods first rule out an empty effect, then enter the device's context and
 * act on the source. Since they and the destructor reach through the stored device pointer, the
 * SoundDevice must outlive the effect.
 */
#include "soundeffect.h"

#include "soundeffectimpl.h"

#include "alcontextscope.h"
#include "alextensions.h"
#include "alstream.h"
#include "openal.h"
#include "sound.h"
#include "sounddevice.h"
#include "soundproducer.h"
#include "streamfeeder.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>
#include <new>

using namespace Vantor;

SoundEffect::Impl::~Impl() {
  // Order matters: no refill may run once the source is gone, the producer goes after source and
  // buffers, and the clip data after the buffer that played from it.
  if (fed) dev->feeder().remove(*feed);
  // An empty effect has neither a source nor a stream, so it goes past this block without using
  // dev.
  if (source != 0 || feed) {
    Detail::AlContextScope scope(dev->context());
    const Detail::OpenAl& al = Detail::OpenAl::get();
    if (feed) {
      // In this mode source and stream are only names copied from the stream object, so they must
      // not be deleted here as well.
      feed.reset();
    } else {
      al.alSourcePause(source);
      // The source goes first: OpenAL refuses to delete a buffer that is still attached to one.
      al.alDeleteSources(1, &source);
      if (stream != 0) al.alDeleteBuffers(1, &stream);
    }
  }
  producer.reset();
  data.reset();
}

// Any failure here throws from the SoundEffect constructor, and unwinding still runs ~Impl. Each
// error path therefore deletes what it made and sets the names to 0, so that nothing is deleted
// twice.
void SoundEffect::Impl::makeClip() {
  const Sound::Data& clip = *data;
  Detail::AlContextScope scope(dev->context());
  const Detail::OpenAl& al = Detail::OpenAl::get();
  // Clears an error left by earlier calls, which the check below would otherwise take for its own.
  al.alGetError();
  al.alGenBuffers(1, &stream);
  if (al.alGetError() != AL_NO_ERROR) {
    stream = 0;
    throw std::bad_alloc();
  }

  // The library refuses a partial frame at the end; play the whole frames rather than nothing.
  const uint32_t frameBytes = clip.format == AL_FORMAT_MONO8 ? 1 : clip.format == AL_FORMAT_STEREO16 ? 4 : 2;
  // For 16-bit stereo, 10 bytes become 8, which is two whole frames.
  const auto size           = ALsizei(clip.byteSize - clip.byteSize % frameBytes);
  // A static buffer plays straight from the clip's memory without copying. That is why Impl holds
  // data and releases it only after the buffer.
  if (auto bufferStatic = dev->extensions().bufferDataStatic)
    bufferStatic(int(stream), clip.format, clip.ptr.get(), size, ALsizei(clip.frequency));
  else
    // No usable static buffers: the samples are copied into the buffer once.
    al.alBufferData(stream, clip.format, clip.ptr.get(), size, ALsizei(clip.frequency));
  if (al.alGetError() != AL_NO_ERROR) {
    al.alDeleteBuffers(1, &stream);
    stream = 0;
    throw std::bad_alloc();
  }

  al.alGenSources(1, &source);
  if (al.alGetError() != AL_NO_ERROR) {
    source = 0;
    // ~Impl frees the buffer only when there is a source or a stream, so without a source it has
    // to go here.
    al.alDeleteBuffers(1, &stream);
    stream = 0;
    throw std::bad_alloc();
  }
  al.alSourcei(source, AL_BUFFER, ALint(stream));
  // Together with the device's linear distance model, gain falls from the listener outwards: with
  // a maximum distance of 50, a clip 25 away plays at half gain.
  al.alSourcef(source, AL_REFERENCE_DISTANCE, 0.f);
  if (al.alGetError() != AL_NO_ERROR) {
    al.alDeleteSources(1, &source);
    al.alDeleteBuffers(1, &stream);
    source = stream = 0;
    throw std::bad_alloc();
  }
}

// The producer must already be set, since its channel count and frequency shape the stream. Any
// channel count other than 2 is labelled mono.
void SoundEffect::Impl::makeStream() {
  const int format = producer->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  {
    Detail::AlContextScope scope(dev->context());
    feed = std::make_unique<Detail::AlStream>(dev->extensions(), format, int(producer->frequency),
                                              producer->channels, &Impl::bufferCallback, this);
  }
  // Copying the names lets isEmpty and the setters treat streams and clips alike.
  source = feed->sourceName();
  stream = feed->firstBuffer();
  if (feed->needsFeeder()) {
    dev->feeder().add(*feed);
    // Set only after add has succeeded, so ~Impl never removes a stream the feeder does not know.
    fed = true;
  }
}

// Fills one block with 16-bit samples. numbytes covers all channels, so 4096 bytes of stereo are
// 1024 frames.
int SoundEffect::Impl::bufferCallback(void* user, void* out, int numbytes) {
  auto* self         = static_cast<Impl*>(user);
  const size_t count = size_t(numbytes) / (2u * self->producer->channels);
  // This runs on the mixer's or the feeder's thread: nothing may escape from here.
  try {
    self->producer->renderSound(static_cast<int16_t*>(out), count);
    // Relaxed order is enough because the counter stands alone: no other data is read on the
    // strength of it.
    self->handedFrames.fetch_add(count, std::memory_order_relaxed);
  } catch (const std::exception& e) {
    // The producer may have failed halfway through the block, so all of it is overwritten with
    // silence.
    std::memset(out, 0, size_t(numbytes));
    Log::e("sound producer failed: ", e.what());
  } catch (...) {
    std::memset(out, 0, size_t(numbytes));
    Log::e("sound producer failed");
  }
  // The full size is reported even after a failure, because a shorter count would signal the end
  // of the stream.
  return numbytes;
}

SoundEffect::SoundEffect() : impl(std::make_unique<Impl>()) {}

SoundEffect::SoundEffect(SoundDevice& dev, const Sound& clip) : impl(std::make_unique<Impl>()) {
  impl->dev  = &dev;
  // Shares the samples with the clip, which may be destroyed while the effect plays. An empty clip
  // gives an effect without a source.
  impl->data = clip.data;
  if (impl->data) impl->makeClip();
}

SoundEffect::SoundEffect(SoundDevice& dev, std::unique_ptr<SoundProducer>&& producer)
    : impl(std::make_unique<Impl>()) {
  impl->dev      = &dev;
  impl->producer = std::move(producer);
  impl->makeStream();
}

// Leaves other with a null impl, which isEmpty allows for. The Impl object itself does not move,
// so the pointer handed to the stream callback stays valid.
SoundEffect::SoundEffect(SoundEffect&& other) noexcept : impl(std::move(other.impl)) {}

SoundEffect& SoundEffect::operator=(SoundEffect&& other) noexcept {
  std::swap(impl, other.impl);
  return *this;
}

SoundEffect::~SoundEffect() = default;

void SoundEffect::play() {
  if (isEmpty()) return;
  if (impl->feed) {
    {
      Detail::AlContextScope scope(impl->dev->context());
      impl->feed->play();
    }
    // Wakes the feeder once playback has been requested and the context scope has closed.
    if (impl->fed) impl->dev->feeder().wake();
    return;
  }
  Detail::AlContextScope scope(impl->dev->context());
  Detail::OpenAl::get().alSourcePlay(impl->source);
}

void SoundEffect::pause() {
  if (isEmpty()) return;
  Detail::AlContextScope scope(impl->dev->context());
  if (impl->feed)
    impl->feed->pause();
  else
    Detail::OpenAl::get().alSourcePause(impl->source);
}

bool SoundEffect::isEmpty() const {
  return !impl || impl->source == 0;
}

// A clip that was never started counts as finished; a paused one does not.
bool SoundEffect::isFinished() const {
  if (isEmpty()) return true;
  if (impl->feed) return impl->feed->isFinished();
  Detail::AlContextScope scope(impl->dev->context());
  ALint state = AL_INITIAL;
  Detail::OpenAl::get().alGetSourcei(impl->source, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED || state == AL_INITIAL;
}

// Streams have no known length and report 0, as empty effects do.
uint64_t SoundEffect::timeLength() const {
  return impl && impl->data ? impl->data->timeLength() : 0;
}

uint64_t SoundEffect::currentTime() const {
  if (isEmpty()) return 0;
  Detail::AlContextScope scope(impl->dev->context());
  ALfloat seconds = 0;
  Detail::OpenAl::get().alGetSourcef(impl->source, AL_SEC_OFFSET, &seconds);
  return uint64_t(seconds * 1000.f);
}

uint64_t SoundEffect::playedFrames() const {
  if (isEmpty()) return 0;
  if (impl->feed) {
    // The mixer's callback runs as it mixes, so what it was handed is what it plays, to within one
    // update of the device.
    if (!impl->fed) return impl->handedFrames.load(std::memory_order_relaxed);
    // A fed stream is rendered ahead of what is heard, so handedFrames would run ahead and the
    // stream itself is asked.
    Detail::AlContextScope scope(impl->dev->context());
    return impl->feed->playedFrames();
  }
  Detail::AlContextScope scope(impl->dev->context());
  ALint offset = 0;
  Detail::OpenAl::get().alGetSourcei(impl->source, AL_SAMPLE_OFFSET, &offset);
  // A negative offset would turn into a huge unsigned number, so it is raised to 0 first.
  return uint64_t(std::max(offset, 0));
}

void SoundEffect::setPosition(const Vec3& p) {
  setPosition(p.x, p.y, p.z);
}

Vec3 SoundEffect::position() const {
  float p[3];
  queryPosition(p);
  return Vec3(p[0], p[1], p[2]);
}

void SoundEffect::setPosition(float x, float y, float z) {
  if (isEmpty()) return;
  Detail::AlContextScope scope(impl->dev->context());
  Detail::OpenAl::get().alSource3f(impl->source, AL_POSITION, x, y, z);
}

// Zeroes the result before anything else, so position, x, y and z read 0 for an empty effect.
void SoundEffect::queryPosition(float out[3]) const {
  out[0] = out[1] = out[2] = 0;
  if (isEmpty()) return;
  Detail::AlContextScope scope(impl->dev->context());
  Detail::OpenAl::get().alGetSource3f(impl->source, AL_POSITION, &out[0], &out[1], &out[2]);
}

float SoundEffect::x() const {
  float p[3];
  queryPosition(p);
  return p[0];
}

float SoundEffect::y() const {
  float p[3];
  queryPosition(p);
  return p[1];
}

float SoundEffect::z() const {
  float p[3];
  queryPosition(p);
  return p[2];
}

void SoundEffect::setMaxDistance(float distance) {
  if (isEmpty()) return;
  Detail::AlContextScope scope(impl->dev->context());
  Detail::OpenAl::get().alSourcef(impl->source, AL_MAX_DISTANCE, distance);
}

void SoundEffect::setVolume(float volume) {
  if (isEmpty()) return;
  Detail::AlContextScope scope(impl->dev->context());
  Detail::OpenAl::get().alSourcef(impl->source, AL_GAIN, volume);
}

// An empty effect reports 0, and a volume set on it earlier is not remembered.
float SoundEffect::volume() const {
  if (isEmpty()) return 0;
  Detail::AlContextScope scope(impl->dev->context());
  ALfloat gain = 0;
  Detail::OpenAl::get().alGetSourcef(impl->source, AL_GAIN, &gain);
  return gain;
}
