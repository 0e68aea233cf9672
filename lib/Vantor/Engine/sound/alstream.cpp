#include "alstream.h"

#include "openal.h"

#include <algorithm>
#include <new>

using namespace Vantor::Detail;

AlStream::AlStream(const AlExtensions& ext, int format, int frequency, unsigned channels,
                   AlExtensions::BufferCallbackFn callback, void* user)
    : callback(callback),
      user(user),
      format(format),
      frequency(frequency),
      bytesPerBlock(int(framesPerBlock * 2 * channels)),
      mixerCallback(ext.bufferCallback != nullptr) {
  const OpenAl& al = OpenAl::get();
  al.alGetError();
  const ALsizei count = mixerCallback ? 1 : ALsizei(queueLength);
  al.alGenBuffers(count, buffers.data());
  if (al.alGetError() != AL_NO_ERROR) {
    buffers.fill(0);
    throw std::bad_alloc();
  }
  if (mixerCallback) {
    ext.bufferCallback(buffers[0], format, frequency, callback, user);
  } else {
    scratch.reset(new char[size_t(bytesPerBlock)]());
    // A format or rate the library refuses shows here, when the effect is made, as the mixer's
    // callback path would show it, not later as a silent stream.
    al.alBufferData(buffers[0], format, scratch.get(), bytesPerBlock, frequency);
    for (size_t i = 0; i < queueLength; ++i) idle[i] = buffers[i];
    idleCount = queueLength;
  }
  if (al.alGetError() != AL_NO_ERROR) {
    deleteAll();
    throw std::bad_alloc();
  }
  al.alGenSources(1, &source);
  if (al.alGetError() != AL_NO_ERROR) {
    source = 0;
    deleteAll();
    throw std::bad_alloc();
  }
  if (mixerCallback) al.alSourcei(source, AL_BUFFER, ALint(buffers[0]));
  al.alSourcef(source, AL_REFERENCE_DISTANCE, 0.f);
  if (al.alGetError() != AL_NO_ERROR) {
    deleteAll();
    throw std::bad_alloc();
  }
}

AlStream::~AlStream() {
  const OpenAl& al = OpenAl::get();
  if (source != 0) al.alSourcePause(source);
  deleteAll();
}

void AlStream::deleteAll() {
  const OpenAl& al = OpenAl::get();
  // The source first: it still holds queued buffers, which cannot be deleted while queued.
  if (source != 0) al.alDeleteSources(1, &source);
  source = 0;
  for (auto& b : buffers) {
    if (b != 0) al.alDeleteBuffers(1, &b);
    b = 0;
  }
}

void AlStream::play() {
  const OpenAl& al = OpenAl::get();
  std::lock_guard<std::mutex> lock(guard);
  started  = true;
  wantPlay = true;
  if (mixerCallback) {
    al.alSourcePlay(source);
    return;
  }
  // A paused queue resumes where it was. A playing one is left alone: playing it again would replay
  // its queued blocks. A fresh or dry one starts once the feeder has filled it.
  ALint state = 0;
  al.alGetSourcei(source, AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) al.alSourcePlay(source);
}

void AlStream::pause() {
  const OpenAl& al = OpenAl::get();
  std::lock_guard<std::mutex> lock(guard);
  wantPlay = false;
  al.alSourcePause(source);
}

void AlStream::refill() {
  if (mixerCallback || !wantPlay) return;
  const OpenAl& al = OpenAl::get();
  // The state is read first: a source seen stopped stays stopped until it is played here, so all of
  // its buffers are taken back before the restart and nothing old is played twice.
  ALint state = 0;
  al.alGetSourcei(source, AL_SOURCE_STATE, &state);
  ALint processed = 0;
  al.alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (; processed > 0 && idleCount < queueLength; --processed) {
    ALuint b = 0;
    al.alSourceUnqueueBuffers(source, 1, &b);
    idle[idleCount++] = b;
    retiredFrames += framesPerBlock;
  }
  while (idleCount > 0) {
    ALuint b = idle[--idleCount];
    callback(user, scratch.get(), bytesPerBlock);
    al.alBufferData(b, format, scratch.get(), bytesPerBlock, frequency);
    al.alSourceQueueBuffers(source, 1, &b);
  }
  if (state != AL_PLAYING) al.alSourcePlay(source);
}

uint64_t AlStream::playedFrames() {
  std::lock_guard<std::mutex> lock(guard);
  if (mixerCallback) return 0;
  const OpenAl& al = OpenAl::get();
  ALint state = 0, queued = 0, offset = 0;
  al.alGetSourcei(source, AL_SOURCE_STATE, &state);
  al.alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  al.alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  // A source that ran dry reports offset 0 with every queued block played; the next refill takes
  // them back and counts them then.
  const uint64_t inQueue = state == AL_STOPPED
                               ? uint64_t(std::max(queued, 0)) * framesPerBlock
                               : uint64_t(std::clamp<ALint>(offset, 0, queued * ALint(framesPerBlock)));
  lastPlayed             = std::max(lastPlayed, retiredFrames + inQueue);
  return lastPlayed;
}
