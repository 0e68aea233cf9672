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
  const Bink::Frame& f = vid.nextFrame();
  yuvToRgba(f, device, slot);
  for (size_t i = 0; i < sndCtx.size(); ++i) sndCtx[i]->append(f.audio(i));
  if (isFinished())
    for (auto& sc : sndCtx) sc->finish();
  pace();
}

void VideoWidget::Context::pace() {
  const Bink::Video::FrameRate fps = vid.fps();
  const uint64_t due               = dueTime(fps.num, fps.den, vid.currentFrame());
  const uint64_t wall              = Vantor::Application::tickCount() - frameTime;
  uint64_t now                     = sndCtx.empty() ? wall : UINT64_MAX;
  for (auto& sc : sndCtx) now = std::min(now, sc->pacingClock(wall));
  if (now >= due) return;
  const uint64_t wait = std::min<uint64_t>(due - now, UINT32_MAX);
  if (sleeper())
    sleeper()(uint32_t(wait));
  else
    Vantor::Application::sleep(uint32_t(wait));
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
