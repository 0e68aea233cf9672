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
#include <exception>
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

  // Shows the next frame: converts it in slot `slot` and sleeps until it is due, by the audio
  // heard when there is any. Frames are decoded (and their audio queued) ahead of the one shown as
  // far as the sound device needs to be kept fed. Throws what the decoder threw for that frame,
  // before anything of it happens. Once every frame is shown, waits for the queued audio to play.
  void advance(Vantor::Device& device, uint8_t slot);
  void yuvToRgba(const Bink::Frame& f, Vantor::Device& device, uint8_t slot);

  // Every frame is shown and the audio has played out (or the device stopped taking it).
  bool isFinished() const { return shown >= vid.frameCount() && (sndCtx.empty() || tailPlayed); }
  // The decoder's frame counter as it was when the frame shown last (or failed last) was decoded.
  size_t currentFrame() const { return shown; }
  const Vantor::Attachment& frameImage() const { return frameImg; }
  const Bink::Video& video() const { return vid; }

  // Alignment a, luma height h and the three strides: each part aligned up to max(a, 4).
  static StagingLayout stagingLayout(uint64_t align, uint32_t h, uint32_t strideY, uint32_t strideU,
                                     uint32_t strideV);
  // The end of frame `frame` in milliseconds at num / den frames per second.
  static uint64_t dueTime(uint32_t num, uint32_t den, uint64_t frame);
  // The pacing sleep; the tests put a recording one in place. Empty: the application's sleep.
  static void setSleeper(std::function<void(uint32_t)> fn);

  // The decoded pictures waiting to be shown take at most this much memory (at least two wait).
  static constexpr size_t maxAheadBytes = size_t(32) << 20;
  // The tail of the audio is given up when the device plays nothing of it for this long.
  static constexpr uint64_t stallMillis = 500;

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

  // A decoded frame waiting to be shown: its picture, or what its decoding threw.
  struct Ahead {
    Bink::Frame picture;
    size_t counter = 0;
    std::exception_ptr error;
  };
  // Oldest first. A vector keeps its room as pictures leave its front, where a deque would reach the
  // heap every few frames.
  std::vector<Ahead> ahead;
  // Pictures shown, kept for their buffers.
  std::vector<Bink::Frame> spare;
  // The largest picture decoded, in bytes of its three planes.
  size_t pictureBytes = 0;
  // The decoder failed other than in the bitstream: nothing more is decoded ahead.
  bool decodeFailed = false;
  size_t shown      = 0;
  bool tailPlayed   = false;
  bool tailStarted  = false;
  // Wall milliseconds when the tail's heard audio last moved, and how much was heard then.
  uint64_t tailProgressAt = 0;
  uint64_t tailHeard      = 0;

  // Per track, kept so that a frame needs no room of its own: what each has been heard, and where
  // its output stood before the last pacing sleep.
  std::vector<uint64_t> heardBuf;
  std::vector<uint64_t> positionBefore;

  void decodeAhead();
  void decodeOne();
  void pace(uint64_t due);
  const std::vector<uint64_t>& heardNow();
  void playTail();
  void sleep(uint64_t ms);

  friend struct VideoWidgetAccess;
};
