// Whole video files as the video window plays them, without a GPU or a sound device: through the
// archive-file adapter, the decoder, the staging layout of each picture with the copy of its
// planes, and each track's samples through the sound producer's path.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <game_kit/bink/binkfile.h>
#include <skarda/stream.h>

#include "bink/video.h"
#include "ui/videowidgetcontext.h"
#include "ui/videowidgetsound.h"

namespace {
constexpr size_t maxFrames        = 4;
constexpr size_t maxOverstatement = 64 * 1024;

// The upload of one picture, into a buffer of the layout's size, as the context copies it.
void stage(const Bink::Frame& f) {
  const Bink::Frame::Plane& y = f.plane(0);
  const Bink::Frame::Plane& u = f.plane(1);
  const Bink::Frame::Plane& v = f.plane(2);
  const auto l = VideoWidget::Context::stagingLayout(256, y.h, y.stride(), u.stride(), v.stride());
  // The decoder's chroma planes must hold the rows the last picture row reads.
  if (u.rows() < l.chromaRows || v.rows() < l.chromaRows || y.rows() < y.h) std::abort();
  std::vector<uint8_t> buf(size_t(l.total));
  std::memcpy(buf.data(), y.data(), size_t(y.h) * y.stride());
  std::memcpy(buf.data() + l.offsetU, u.data(), size_t(l.chromaRows) * u.stride());
  std::memcpy(buf.data() + l.offsetV, v.data(), size_t(l.chromaRows) * v.stride());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::byte> bytes(size);
  if (size > 0) std::memcpy(bytes.data(), data, size);
  if (size >= 28) {
    std::vector<uint8_t> head(data, data + 28);
    // The same bounds as the decoder's own target: claims near the real size, pictures up to 128.
    const uint32_t claimed = BinkKit::getU32(head, 4);
    BinkKit::putU32(head, 4, uint32_t(std::min<size_t>(claimed, size + maxOverstatement)));
    BinkKit::putU32(head, 20, BinkKit::getU32(head, 20) % 128 + 1);
    BinkKit::putU32(head, 24, BinkKit::getU32(head, 24) % 128 + 1);
    std::memcpy(bytes.data(), head.data(), 28);
  }
  auto file = skarda::Read::from(std::move(bytes));
  VideoWidget::Input input(*file);
  try {
    Bink::Video video(&input);
    std::vector<std::vector<float>> queues(video.audioCount());
    std::vector<uint64_t> processed(video.audioCount(), 0);
    std::vector<int16_t> out;
    const size_t frames = std::min<size_t>(video.frameCount(), maxFrames);
    for (size_t i = 0; i < frames; ++i) {
      try {
        const Bink::Frame& f = video.nextFrame();
        stage(f);
        for (size_t t = 0; t < queues.size(); ++t) {
          const std::vector<float>& s = f.audio(t);
          queues[t].insert(queues[t].end(), s.begin(), s.end());
          const size_t channels = video.audio(t).isMono ? 1 : 2;
          // Blocks of a few sizes, so both whole takes and underruns happen.
          for (size_t count : {size_t(256), size_t(1024), size_t(4096)}) {
            out.assign(count * channels, 0x7777);
            VideoWidget::Sound::take(queues[t], processed[t], out.data(), count, channels);
          }
        }
      } catch (const Bink::VideoDecodingException&) {
      }
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
