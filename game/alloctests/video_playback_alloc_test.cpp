#include "commandline.h"
#include "graphics/shaders.h"
#include "morrak.h"
#include "resources.h"
#include "ui/videowidgetcontext.h"
#include "ui/videowidgetsound.h"
#include "utils/installdetect.h"

#include <countingnew.h>
#include <game_kit/argv.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/samplestreams.h>
#include <game_kit/gamefolder.h>
#include <skarda/stream.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/residentdrivers.h>

#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The playing context's tracks, which the test plays itself so that what is heard moves in step
// with the frames shown.
struct VideoWidgetAccess {
  static std::vector<std::unique_ptr<VideoWidget::SoundContext>>& tracks(VideoWidget::Context& c) {
    return c.sndCtx;
  }
};

namespace {

// An output that takes one frame's samples of a track per frame shown and has played all it took.
struct SteadyOutput {
  VideoWidget::SoundContext& track;
  size_t frames;
  std::vector<int16_t> block;

  SteadyOutput(VideoWidget::SoundContext& t, size_t framesPerPicture)
      : track(t), frames(framesPerPicture), block(framesPerPicture * t.numChannels) {}

  void play() { track.render(block.data(), frames, track.numChannels); }
};

// A video of every block type with a track of each audio codec, shown frame after frame through
// the GPU conversion: once the decoder, both slots' staging, the queues and the pictures kept
// ahead have their room, decoding, converting, queueing the audio and pacing a frame reach the
// heap no more.
TEST(VideoPlaybackAlloc, SteadyFramesWithAudioAllocateNothing) {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  if (!vantor_kit::openAlLibraryPresent()) GTEST_SKIP() << "no sound library: a video opens no stream for its tracks";
  // Without the validation layer: it is C++ and its own allocations would be counted here.
  Vantor::VulkanApi api;
  vantor_kit::keepVulkanDriversLoaded();
  Vantor::Device dev(api);
  game_kit::GameFolder folder;
  game_kit::Argv args({"-g", folder.root()});
  static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
  CommandLine cmdLine(args.argc(), args.argv(), noInstall);
  {
    Resources res(dev);
    Morrak game;
    Shaders shaders;
    VideoWidget::Context::setSleeper([](uint32_t) {});

    BinkKit::StreamOptions o;
    o.width  = 64;
    o.height = 48;
    o.frames = 48;
    o.kind   = BinkKit::StreamKind::Mixed;
    o.alpha  = true;
    o.audio  = true;
    o.seed   = 3;
    const std::vector<uint8_t> bytes = BinkKit::writeFile(BinkKit::sampleStream(o));

    // Each track's samples per frame, from the decoder alone: the first frame of a track has
    // no overlap to give back, the second one holds a whole frame's worth.
    BinkKit::OpenVideo ref(bytes);
    ref.video.nextFrame();
    const Bink::Frame& second = ref.video.nextFrame();

    std::vector<std::byte> file(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) file[i] = std::byte(bytes[i]);
    VideoWidget::Context ctx(skarda::Read::from(std::move(file)));
    auto& tracks = VideoWidgetAccess::tracks(ctx);
    ASSERT_EQ(tracks.size(), 2u);
    std::vector<std::unique_ptr<SteadyOutput>> outputs;
    for (size_t t = 0; t < tracks.size(); ++t) {
      VideoWidget::SoundContext& sc = *tracks[t];
      // The engine's stream stops; the test's output plays in its place.
      sc.snd = Vantor::SoundEffect();
      {
        std::lock_guard<std::mutex> guard(sc.syncSamples);
        sc.blocks.clear();
        sc.handedFrames = 0;
        sc.heardBefore  = 0;
      }
      sc.outputPosition = [&sc] { return sc.handedFrames; };
      outputs.push_back(std::make_unique<SteadyOutput>(sc, second.audio(t).size() / sc.numChannels));
    }

    size_t shown = 0;
    auto frame   = [&] {
      ctx.advance(dev, uint8_t(shown & 1));
      ++shown;
      for (auto& out : outputs) out->play();
    };
    for (int i = 0; i < 8; ++i) frame();
    const size_t decodedBefore = ctx.video().currentFrame();
    const size_t before        = allocationCount();
    for (int i = 0; i < 24; ++i) frame();
    const size_t allocations = allocationCount() - before;
    EXPECT_EQ(allocations, 0u);
    // The frames measured were decoded there, not all ahead of them.
    EXPECT_GE(ctx.video().currentFrame(), decodedBefore + 20);
    EXPECT_EQ(ctx.currentFrame(), shown);
    dev.waitIdle();
    VideoWidget::Context::setSleeper({});
  }
}

}  // namespace
