#include "ui/videowidgetcontext.h"

#include "graphics/shaders.h"
#include "morrak.h"
#include "resources.h"
#include "ui/videowidgetsound.h"

#include <Vantor/graphics/device.h>
#include <Vantor/system/application.h>
#include <skarda/stream.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::function<void(uint32_t)>& sleeper() {
  static std::function<void(uint32_t)> fn;
  return fn;
}

uint64_t alignUp(uint64_t v, uint64_t a) {
  return (v + a - 1) / a * a;
}

skarda::Read& checked(const std::unique_ptr<skarda::Read>& file) {
  if (file == nullptr) throw std::runtime_error("i/o error");
  return *file;
}

}  // namespace

VideoWidget::Context::Context(std::unique_ptr<skarda::Read> file)
    : fin(std::move(file)), input(checked(fin)), vid(&input) {
  for (size_t i = 0; i < vid.audioCount(); ++i) {
    const Bink::Video::Audio& a = vid.audio(i);
    // The sound layer cannot open a stream at 0 Hz (it asks for memory without bound).
    if (a.sampleRate == 0)
      throw std::runtime_error("invalid audio track " + std::to_string(i) + ": sample rate 0");
    // Without a sound output nothing would ever take the queue: the picture follows the wall clock.
    if (!sndDev.isOpen()) continue;
    const uint16_t channels = a.isMono ? 1 : 2;
    auto sc                 = std::make_unique<SoundContext>(*this, a.sampleRate, channels);
    sc->snd                 = sndDev.load(std::make_unique<Sound>(*sc, a.sampleRate, channels));
    // The device runs from here, learning what it asks for, but the track waits for its picture.
    sc->hold();
    sndCtx.push_back(std::move(sc));
  }
  sndDev.setGlobalVolume(Morrak::settingsSoundVolume());
  for (auto& sc : sndCtx) sc->snd.play();

  auto& device = Resources::device();
  for (auto& c : cmd) c = device.commandBuffer();
  frameTime = Vantor::Application::tickCount();
}

VideoWidget::Context::~Context() {
  // The GPU may still read a slot's staging buffer and write the frame image.
  for (auto& s : sync) s.wait();
  // Each track's stream goes quiet before its queue goes; the device closes after all of them.
  sndCtx.clear();
}

void VideoWidget::Context::setSleeper(std::function<void(uint32_t)> fn) {
  sleeper() = std::move(fn);
}

VideoWidget::Context::StagingLayout VideoWidget::Context::stagingLayout(uint64_t align, uint32_t h,
                                                                        uint32_t strideY, uint32_t strideU,
                                                                        uint32_t strideV) {
  const uint64_t a = std::max<uint64_t>(align, 4);
  StagingLayout l;
  // An odd height's last row reads chroma row (h - 1) / 2, one past h / 2.
  l.chromaRows = (h + 1) / 2;
  l.offsetU    = alignUp(uint64_t(h) * strideY, a);
  l.offsetV    = l.offsetU + alignUp(uint64_t(l.chromaRows) * strideU, a);
  l.total      = l.offsetV + alignUp(uint64_t(l.chromaRows) * strideV, a);
  return l;
}

uint64_t VideoWidget::Context::dueTime(uint32_t num, uint32_t den, uint64_t frame) {
  // In 64 bits: at 30000 / 1001 frames per second a 32-bit product wraps after about 4,300 frames.
  return uint64_t(den) * 1000u * frame / std::max<uint32_t>(num, 1);
}

void VideoWidget::Context::advance(Vantor::Device& device, uint8_t slot) {
  if (ahead.empty() && vid.currentFrame() >= vid.frameCount()) {
    playTail();
    return;
  }
  decodeAhead();
  Ahead next = std::move(ahead.front());
  ahead.erase(ahead.begin());
  shown = next.counter;
  if (next.error) std::rethrow_exception(next.error);
  yuvToRgba(next.picture, device, slot);
  for (auto& sc : sndCtx) sc->release();
  spare.push_back(std::move(next.picture));
  const Bink::Video::FrameRate fps = vid.fps();
  pace(dueTime(fps.num, fps.den, shown));
}

void VideoWidget::Context::decodeAhead() {
  const size_t count = vid.frameCount();
  if (ahead.empty() && vid.currentFrame() < count) decodeOne();
  if (sndCtx.empty()) return;
  // The picture waits for the audio heard, and the device holds what it was handed for a while
  // before it is heard: so the audio has to be decoded further ahead than the picture, by what the
  // device holds, a request more, and the two frames a decode and a sleep may take.
  const Bink::Video::FrameRate fps  = vid.fps();
  const std::vector<uint64_t>& heard = heardNow();
  const auto runsShort              = [&] {
    for (size_t i = 0; i < sndCtx.size(); ++i) {
      SoundContext& sc        = *sndCtx[i];
      const uint64_t perFrame = uint64_t(sc.sampleRate) * sc.numChannels * std::max<uint32_t>(fps.den, 1) /
                                std::max<uint32_t>(fps.num, 1);
      if (sc.decodedSamples - std::min(heard[i], sc.decodedSamples) < sc.leadSamples() + 2 * perFrame)
        return true;
    }
    return false;
  };
  const size_t most = std::max<size_t>(2, maxAheadBytes / std::max<size_t>(pictureBytes, 1));
  while (!decodeFailed && ahead.size() < most && vid.currentFrame() < count && runsShort()) decodeOne();
}

void VideoWidget::Context::decodeOne() {
  Ahead a;
  if (!spare.empty()) {
    a.picture = std::move(spare.back());
    spare.pop_back();
  }
  try {
    const Bink::Frame& f = vid.nextFrame();
    // Assigning keeps the spare picture's buffers when the size is the same.
    size_t bytes = 0;
    for (size_t p = 0; p < 3; ++p) {
      a.picture.planes[p] = f.planes[p];
      bytes += f.planes[p].dat.size();
    }
    pictureBytes = std::max(pictureBytes, bytes);
    for (size_t i = 0; i < sndCtx.size(); ++i) sndCtx[i]->append(f.audio(i));
  } catch (const Bink::VideoDecodingException&) {
    a.error = std::current_exception();
  } catch (...) {
    a.error      = std::current_exception();
    decodeFailed = true;
  }
  a.counter = vid.currentFrame();
  if (a.counter >= vid.frameCount())
    for (auto& sc : sndCtx) sc->finish();
  ahead.push_back(std::move(a));
}

const std::vector<uint64_t>& VideoWidget::Context::heardNow() {
  heardBuf.resize(sndCtx.size());
  for (size_t i = 0; i < sndCtx.size(); ++i) heardBuf[i] = sndCtx[i]->heard();
  return heardBuf;
}

void VideoWidget::Context::pace(uint64_t due) {
  std::vector<uint64_t>& before = positionBefore;
  before.resize(sndCtx.size());
  for (bool first = true;; first = false) {
    uint64_t now = Vantor::Application::tickCount() - frameTime;
    // Another sleep helps only while the device plays on towards what it was given: it may still be
    // playing the silence it started with. A device that took nothing in the last sleep, or one
    // that can only play silence until more is decoded, is waited for once, as the wall clock
    // would be.
    bool playing = true;
    for (size_t i = 0; i < sndCtx.size(); ++i) {
      SoundContext& sc     = *sndCtx[i];
      const uint64_t heard = sc.heard();
      // A track the device has played all of has nothing to wait for.
      if (heard >= sc.decodedSamples) continue;
      now = std::min(now, sc.millis(heard));
      if (!first && (sc.position == before[i] || !sc.canTake())) playing = false;
      before[i] = sc.position;
    }
    if (now >= due || !playing) return;
    sleep(due - now);
  }
}

void VideoWidget::Context::playTail() {
  if (sndCtx.empty() || tailPlayed) return;
  // No frame may have been shown (each failed to decode): the audio still plays.
  for (auto& sc : sndCtx) sc->release();
  const std::vector<uint64_t>& heard = heardNow();
  // Milliseconds until the slowest track is heard out, rounded up.
  uint64_t left = 0, total = 0;
  for (size_t i = 0; i < sndCtx.size(); ++i) {
    const SoundContext& sc = *sndCtx[i];
    const uint64_t unheard = sc.decodedSamples - std::min(heard[i], sc.decodedSamples);
    if (unheard > 0) left = std::max(left, sc.millis(unheard) + 1);
    total += heard[i];
  }
  const uint64_t wall = Vantor::Application::tickCount() - frameTime;
  if (!tailStarted || total != tailHeard) {
    tailStarted    = true;
    tailHeard      = total;
    tailProgressAt = wall;
  }
  // A device that stopped taking samples would hold the last picture for ever.
  if (left == 0 || wall - tailProgressAt >= stallMillis) {
    tailPlayed = true;
    return;
  }
  const Bink::Video::FrameRate fps = vid.fps();
  sleep(std::min(left, std::max<uint64_t>(dueTime(fps.num, fps.den, 1), 1)));
}

void VideoWidget::Context::sleep(uint64_t ms) {
  const uint32_t wait = uint32_t(std::min<uint64_t>(ms, UINT32_MAX));
  if (sleeper())
    sleeper()(wait);
  else
    Vantor::Application::sleep(wait);
}

void VideoWidget::Context::yuvToRgba(const Bink::Frame& f, Vantor::Device& device, uint8_t slot) {
  slot &= 1;
  const Bink::Frame::Plane& py = f.plane(0);
  const Bink::Frame::Plane& pu = f.plane(1);
  const Bink::Frame::Plane& pv = f.plane(2);
  const uint32_t w = py.w, h = py.h;

  if (frameImg.isEmpty() || uint32_t(frameImg.w()) != w || uint32_t(frameImg.h()) != h) {
    if (!frameImg.isEmpty()) Resources::recycle(std::move(frameImg));
    frameImg = device.attachment(Vantor::TextureFormat::RGBA8, w, h, false);
  }

  sync[slot].wait();

  const StagingLayout l =
      stagingLayout(device.properties().ssbo.offsetAlign, h, py.stride(), pu.stride(), pv.stride());
  Vantor::StorageBuffer& buf = staging[slot];
  if (buf.isEmpty() || buf.byteSize() != l.total) {
    if (!buf.isEmpty()) Resources::recycle(std::move(buf));
    buf = device.ssbo(Vantor::BufferHeap::Upload, Vantor::Uninitialized, size_t(l.total));
  }

  buf.update(py.data(), 0, size_t(std::min(h, py.rows())) * py.stride());
  buf.update(pu.data(), size_t(l.offsetU), size_t(std::min(l.chromaRows, pu.rows())) * pu.stride());
  buf.update(pv.data(), size_t(l.offsetV), size_t(std::min(l.chromaRows, pv.rows())) * pv.stride());

  {
    auto enc = cmd[slot].startEncoding(device);
    enc.setFramebuffer({{frameImg, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
    enc.setDebugMarker("Bink");
    const uint32_t push[3] = {py.stride(), pu.stride(), pv.stride()};
    enc.setPushData(push, sizeof(push));
    enc.setBinding(0, buf, 0);
    enc.setBinding(1, buf, size_t(l.offsetU));
    enc.setBinding(2, buf, size_t(l.offsetV));
    enc.setPipeline(Shaders::inst().bink);
    enc.draw(nullptr, 0, 3, 0, 1);
  }
  sync[slot] = device.submit(cmd[slot]);
}
