#include "demovideo.h"

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/binkfile.h>
#include <game_kit/bink/openvideo.h>
#include <game_kit/bink/pictures.h>
#include <game_kit/bink/planewriter.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace demo {
namespace {

struct Yuv {
  std::uint8_t y, u, v;
};

// The planes' bytes that the player's conversion (studio-range BT.601) turns back into the colour.
Yuv yuvOf(std::uint32_t rgb) {
  const double r = double(rgb >> 16 & 0xFF), g = double(rgb >> 8 & 0xFF), b = double(rgb & 0xFF);
  const auto byte = [](double v) { return std::uint8_t(std::clamp(std::lround(v), 0l, 255l)); };
  return {byte(16 + 0.257 * r + 0.504 * g + 0.098 * b), byte(128 - 0.148 * r - 0.291 * g + 0.439 * b),
          byte(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// The picture every frame shows: the upper colour over the upper half of the block rows, the lower
// one below, in fill blocks, which keep the file small.
std::vector<std::uint8_t> pictureSection() {
  const Yuv upper = yuvOf(kVideoUpperColour), lower = yuvOf(kVideoLowerColour);
  const auto halves = [](const BinkKit::PlaneGeometry& g, std::uint8_t top, std::uint8_t bottom) {
    BinkKit::Rows rows(g.bh);
    for (std::uint32_t by = 0; by < g.bh; ++by)
      rows[by].assign(g.bw, BinkKit::fillBlock(by < g.bh / 2 ? top : bottom));
    return rows;
  };
  const BinkKit::PlaneGeometry luma   = BinkKit::lumaGeometry(kVideoWidth, kVideoHeight);
  const BinkKit::PlaneGeometry chroma = BinkKit::chromaGeometry(kVideoWidth, kVideoHeight);
  BinkKit::SectionLayout s;
  s.y = halves(luma, upper.y, lower.y);
  s.u = halves(chroma, upper.u, lower.u);
  s.v = halves(chroma, upper.v, lower.v);
  return BinkKit::writeVideoSection(kVideoWidth, kVideoHeight, false, s);
}

// Random coefficients below this index only (at this rate bins of about 21.5 Hz, two coefficients
// a bin): noise under 700 Hz, which a quarter of the output's rate still carries sample by sample.
// The bands' quantiser keeps its peaks well below full scale.
constexpr std::uint32_t kSoundingCoefficients = 66;
constexpr std::uint8_t kQuantiser             = 44;

// How a block of the track is laid out: its coefficients, its bands, and the samples it gives
// (the coefficients less the part blended into the next block), as the decoder sets them up.
struct BlockShape {
  std::uint32_t coefficients = 0, bands = 0, samples = 0;
};

BlockShape blockShape(const BinkKit::TrackLayout& track) {
  BinkKit::OpenVideo probe(BinkKit::filledVideo(16, 16, 1, {track}));
  const Bink::Video::AudioCtx& a = probe.video.aud[0];
  return {a.frameLen, a.numBands, a.frameLen - a.overlapLen};
}

BinkKit::AudioChannel rumble(const BlockShape& shape, std::mt19937& rng) {
  BinkKit::AudioChannel ch;
  ch.bands.assign(shape.bands, kQuantiser);
  for (std::uint32_t i = 2; i < shape.coefficients; i += 8) {
    BinkKit::AudioRun run;
    run.width = i < kSoundingCoefficients ? 4 : 0;
    for (int k = 0; k < 8 && run.width > 0; ++k) run.values.push_back(int(rng() % 31) - 15);
    ch.runs.push_back(run);
  }
  return ch;
}

}  // namespace

std::vector<std::uint8_t> videoFile() {
  // One audio block a frame: the frame rate is the track's rate over a block's samples.
  const BinkKit::TrackLayout track{kVideoSampleRate, 0};
  const BlockShape shape = blockShape(track);
  const int frames       = int(kVideoSeconds * kVideoSampleRate / shape.samples);
  BinkKit::FileLayout layout;
  layout.width                            = kVideoWidth;
  layout.height                           = kVideoHeight;
  layout.fpsNum                           = kVideoSampleRate;
  layout.fpsDen                           = shape.samples;
  layout.tracks                           = {track};
  const std::vector<std::uint8_t> picture = pictureSection();
  std::mt19937 rng(2026);
  for (int f = 0; f < frames; ++f) {
    BinkKit::FrameLayout frame;
    frame.key   = f == 0;
    frame.video = picture;
    BinkKit::BitWriter block;
    BinkKit::writeAudioBlock(block, false, {rumble(shape, rng)});
    frame.audio = {BinkKit::writeAudioSection({block})};
    layout.frames.push_back(std::move(frame));
  }
  return BinkKit::writeFile(layout);
}

Files videos() {
  Files f;
  f[std::string(kVideoFolder) + kVideo] = bytesOf(videoFile());
  return f;
}

}  // namespace demo
