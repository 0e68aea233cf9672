// One collection through both converters: the in-game player's voices and the music library's
// SoundFont tables, played by the kit, sound each key at the same pitch.
#include "dx8testutil.h"
#include "musicplayer/dlscollection.h"
#include "musicplayer/soundfont.h"

#include <game_kit/dx8/dx8fixtures.h>
#include <sonvek_kit/signal.h>
#include <sonvek_kit/testheap.h>

#include <sonvek/dls.h>
#include <sonvek/synth.h>
#include <sonvek/tsf/tsf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace sonvek_kit;

constexpr size_t kFrames = 22050;

// Two regions over two looped sines that differ in rate and unity key: keys below 60 play a
// 220 Hz wave at 22,050 Hz with unity 57, the others a 441 Hz wave at 44,100 Hz with unity 69.
Bytes twoRegionCollection() {
  auto region = [](uint16_t lo, uint16_t hi, uint16_t unity, uint32_t length, uint32_t wave) {
    WaveSampleSpec ws;
    ws.unityNote  = unity;
    ws.loopCount  = 1;
    ws.loopLength = length;
    return list("rgn ", {rgnh(lo, hi, 0, 127, 0, 0), wsmp(ws), wlnk(0, 0, 1, wave)});
  };
  const Bytes ins =
      list("ins ", {insh(2, 0, 0), list("lrgn", {region(0, 59, 57, 2205, 0), region(60, 127, 69, 4400, 1)}),
                    list("INFO", {chunk("INAM", text8("two"))})});
  return dlsFile({colh(1), list("lins", {ins}),
                  list("wvpl", {game_kit::pcmWave(game_kit::sine16(220, 22050, 2205, 0.8), 22050, "low"),
                                game_kit::pcmWave(game_kit::sine16(441, 44100, 4400, 0.8), 44100, "high")})});
}

std::vector<float> leftOf(const std::vector<float>& stereo) {
  return channelOf(stereo, 2, 0);
}

double ownPitch(const Dx8::DlsCollection& dls, uint8_t key) {
  Dx8::SoundFont f = dls.toSoundfont(0);
  auto ticket      = f.noteOn(key, 100);
  std::vector<float> out(kFrames * 2, 0.0f);
  f.mix(out.data(), kFrames);
  f.noteOff(ticket);
  return zeroCrossingFrequency(leftOf(out), 44100, 4410, kFrames);
}

double libraryPitch(tsf* syn, uint8_t key) {
  tsf_set_output(syn, TSF_STEREO_INTERLEAVED, 44100, 0);
  const int preset = tsf_get_presetindex(syn, 0, 0);
  EXPECT_GE(preset, 0);
  tsf_note_on(syn, preset, key, 100.5f / 127.0f);
  std::vector<float> out(kFrames * 2, 0.0f);
  tsf_render_float(syn, out.data(), int(kFrames), 0, 1.0f);
  tsf_note_off(syn, preset, key);
  tsf_render_float(syn, out.data(), 4410, 0, 1.0f);  // let the voice end before the next key
  return zeroCrossingFrequency(leftOf(out), 44100, 4410, kFrames);
}

TEST(Dx8ConversionPitch, BothConvertersSoundEachKeyAlike) {
  const Bytes file = twoRegionCollection();
  const auto own   = dx8test::parse<Dx8::DlsCollection>(file);

  DmDls* dls = nullptr;
  ASSERT_EQ(DmDls_create(&dls), DmResult_SUCCESS);
  ASSERT_EQ(DmDls_parse(dls, dmBuffer(file.data(), file.size()), file.size()), DmResult_SUCCESS);
  tsf* syn = nullptr;
  ASSERT_EQ(DmSynth_createTsfForDls(dls, &syn), DmResult_SUCCESS);

  for (uint8_t key : {36, 45, 57, 59, 60, 64, 69, 76, 81, 93}) {
    // The region's unity key and its wave's rate set the pitch: key 57 and key 69 are the waves' own.
    const double expected =
        key < 60 ? 220.0 * std::pow(2.0, (key - 57) / 12.0) : 441.0 * std::pow(2.0, (key - 69) / 12.0);
    const double a = ownPitch(own, key);
    const double b = libraryPitch(syn, key);
    EXPECT_NEAR(centsBetween(a, expected), 0.0, 3.0) << "in-game player, key " << int(key);
    EXPECT_NEAR(centsBetween(b, a), 0.0, 3.0) << "library against the in-game player, key " << int(key);
  }
  tsf_close(syn);
  DmDls_release(dls);
}

}  // namespace
