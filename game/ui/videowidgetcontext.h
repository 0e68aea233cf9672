#pragma once

#include "bink/video.h"
#include "sound/soundoutput.h"
#include "ui/videowidget.h"
#include "ui/videowidgetinput.h"

#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/fence.h>
#include <Vantor/graphics/storagebuffer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace skarda {
class Read;
}

// One playing video: the open file, the decoder, the GPU conversion of each picture into an RGBA
// image, one streaming sound per audio track on a sound device of its own, and the pacing.
class VideoWidget::Context {
 public:
  // Where the three planes of one picture lie in a slot's staging buffer.
  struct StagingLayout {
    uint64_t offsetU = 0;
    uint64_t offsetV = 0;
    uint64_t total   = 0;
    // Rows uploaded per chroma plane: enough for the last picture row's chroma.
    uint32_t chromaRows = 0;
  };

  // Takes over the reader; throws what the decoder or the devices throw, leaving nothing behind.
  explicit Context(std::unique_ptr<skarda::Read> file);
  ~Context();
  Context(const Context&)            = delete;
  Context& operator=(const Context&) = delete;

  // Decodes the next frame, converts it in slot `slot`, queues its audio and sleeps until it is
  // due. Throws what the decoder throws, before anything of that frame happens.
  void advance(Vantor::Device& device, uint8_t slot);
  void yuvToRgba(const Bink::Frame& f, Vantor::Device& device, uint8_t slot);

  bool isFinished() const { return vid.currentFrame() >= vid.frameCount(); }
  const Vantor::Attachment& frameImage() const { return frameImg; }
  const Bink::Video& video() const { return vid; }

  // Alignment a, luma height h and the three strides: each part aligned up to max(a, 4).
  static StagingLayout stagingLayout(uint64_t align, uint32_t h, uint32_t strideY, uint32_t strideU,
                                     uint32_t strideV);
  // The end of frame `frame` in milliseconds at num / den frames per second.
  static uint64_t dueTime(uint32_t num, uint32_t den, uint64_t frame);
  // The pacing sleep; the tests put a recording one in place. Empty: the application's sleep.
  static void setSleeper(std::function<void(uint32_t)> fn);

 private:
  std::unique_ptr<skarda::Read> fin;
  Input input;
  Bink::Video vid;
  uint64_t frameTime = 0;
  Vantor::Attachment frameImg;
  Vantor::CommandBuffer cmd[2];
  Vantor::StorageBuffer staging[2];
  Vantor::Fence sync[2];
  SoundOutput sndDev;
  std::vector<std::unique_ptr<SoundContext>> sndCtx;

  void pace();

  friend struct VideoWidgetAccess;
};
