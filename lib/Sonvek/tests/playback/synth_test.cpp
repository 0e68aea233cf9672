// The synthesizer: channel tables set up by bands, channel events, and rendering. The kit
// synthesizer's own state is read back to see what the synthesizer told it.
#include "playbacktesting.h"

#include <sonvek/tsf/state.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace playtest;

// Pairs init with free, so the fonts are released even when a failing ASSERT returns from the test
// early.
struct SynthHolder {
  DmSynth synth;
  explicit SynthHolder(uint32_t rate = 44100) { DmSynth_init(&synth, rate); }
  ~SynthHolder() { DmSynth_free(&synth); }
};

// A band whose instruments are already downloaded: each instrument holds a reference to `dls`.
struct LoadedBand {
  // Members are built in this order and destroyed in reverse. The band's texts point into `form`,
  // so `form` has to come first; swapping the two would parse bytes that don't exist yet.
  Bytes form;
  BandPtr band;
  LoadedBand(const std::vector<InstrumentSpec>& instruments, DmDls* dls, std::u16string name = u"Band")
      : form(bandForm(instruments, name)), band(parseBand(form)) {
    // Binding the collection by hand replaces the download step. Each instrument gets a reference
    // of its own, which leaves the caller's handle on `dls` untouched. The loop reads `band`
    // unchecked, so the form must be one that parses.
    for (uint64_t i = 0; i < band->instruments_len; ++i) band->instruments[i].dls = DmDls_retain(dls);
  }
};

// With the default flags just the patch counts as given, so pan, volume and transposition stay as
// the channel had them. Tests that want those applied pass the flags themselves.
InstrumentSpec on(uint32_t channel, uint32_t patch = 0, uint32_t flags = DmInstrument_VALID_PATCH) {
  InstrumentSpec spec;
  spec.channel = channel;
  spec.patch   = patch;
  spec.flags   = flags;
  return spec;
}

// Follows the channel's font to the kit's state, so it may be called just for a channel with a
// font. The kit's channel is found by the number stored in the entry, not by the entry's place in
// the table.
const sonvek::tsfkit::Channel& kitChannel(const DmSynthChannel& c) {
  return c.font->syn->state->channels[c.channel];
}

// The pointers lead into the kit's live voice array, so a test can send another event and read the
// change through them. A released voice is still listed as long as it is active.
std::vector<const sonvek::tsfkit::Voice*> activeVoices(tsf* syn) {
  std::vector<const sonvek::tsfkit::Voice*> out;
  for (uint32_t i = 0; i < syn->state->voiceCount; ++i)
    if (syn->state->voices[i].active) out.push_back(&syn->state->voices[i]);
  return out;
}

// Two instruments share one wave: the first with the default bank and program, the second at bank
// 1, program 5. Every call parses a new collection, and that matters to tests that need separate
// fonts from equal data.
DlsPtr sine() {
  return parseCollection(
      sineCollection({SineInstrument{}, SineInstrument{1, 5, 0, {}, u"Other"}}, {SineWave{}}));
}

// The table is indexed by channel number, so its length is the highest channel plus one: channels
// 0, 3 and 9 give ten entries. The seven gaps are present but have no font. Three instruments on
// one collection still make a single font.
TEST(DmSynthBand, ChannelTableCoversTheHighestChannel) {
  DlsPtr dls = sine();
  SynthHolder s;
  LoadedBand band({on(0), on(3), on(9)}, dls.get());
  DmSynth_sendBandUpdate(&s.synth, band.band.get());
  ASSERT_EQ(s.synth.channels_len, 10u);
  for (uint32_t c = 0; c < 10; ++c) {
    bool bound = c == 0 || c == 3 || c == 9;
    EXPECT_EQ(s.synth.channels[c].font != nullptr, bound) << c;
    if (bound) {
      EXPECT_EQ(s.synth.channels[c].channel, int32_t(c));
    }
  }
  EXPECT_EQ(s.synth.fonts.length, 1u);
}

// Fonts are told apart by the collection's address, not its content: `dls` and `other` are parsed
// from equal bytes and yet get one font each. Channels 0 and 1 end up with the same font pointer.
TEST(DmSynthBand, BandsOnOneCollectionShareAFont) {
  DlsPtr dls = sine(), other = sine();
  SynthHolder s;
  LoadedBand a({on(0)}, dls.get()), b({on(1)}, dls.get()), c({on(2)}, other.get());
  DmSynth_sendBandUpdate(&s.synth, a.band.get());
  DmSynth_sendBandUpdate(&s.synth, b.band.get());
  EXPECT_EQ(s.synth.fonts.length, 1u);
  DmSynth_sendBandUpdate(&s.synth, c.band.get());
  EXPECT_EQ(s.synth.fonts.length, 2u) << "a second collection gets its own font";
  EXPECT_EQ(s.synth.channels[0].font, s.synth.channels[1].font);
  EXPECT_NE(s.synth.channels[2].font, s.synth.channels[0].font);
  EXPECT_EQ(s.synth.channels[0].font->dls, dls.get());
}

TEST(DmSynthBand, FontPointersFollowTheFontArrayWhenItMoves) {
  SynthHolder s;
  std::vector<DlsPtr> collections;
  std::vector<std::unique_ptr<LoadedBand>> bands;
  // Eleven collections make the font array move from its first block of ten to a second one.
  for (uint32_t i = 0; i < 11; ++i) {
    collections.push_back(sine());
    bands.push_back(
        std::make_unique<LoadedBand>(std::vector<InstrumentSpec>{on(i)}, collections.back().get()));
    DmSynth_sendBandUpdate(&s.synth, bands.back()->band.get());
  }
  ASSERT_EQ(s.synth.fonts.length, 11u);
  // Checked after the last band, because the danger is in the entries bound earlier: channels
  // point into the font array, so those set before the move would be left with stale addresses
  // unless they were bound again. Comparing the collection also catches a pointer that is valid
  // but leads to the wrong font.
  for (uint32_t i = 0; i < 11; ++i) {
    ASSERT_NE(s.synth.channels[i].font, nullptr);
    EXPECT_EQ(s.synth.channels[i].font->dls, collections[i].get()) << i;
  }
}

TEST(DmSynthBand, FailingFontSkipsItsInstrument) {
  DlsPtr dls = sine();
  SynthHolder s;
  LoadedBand band({on(2)}, dls.get());
  {
    // The inner scope ends the allocation failure before the checks run, so it can't disturb them
    // or the cleanup.
    LogCapture log(DmLogLevel_FATAL);
    ScopedAllocationFailure failure(1);  // the conversion's first table
    DmSynth_sendBandUpdate(&s.synth, band.band.get());
  }
  EXPECT_EQ(s.synth.fonts.length, 0u);
  // The table has grown to hold channel 2 although the font failed. Events sent there later find
  // an entry without a font and are dropped.
  ASSERT_EQ(s.synth.channels_len, 3u);
  EXPECT_EQ(s.synth.channels[2].font, nullptr) << "the channel stays silent";
}

TEST(DmSynthBand, BandWithoutInstrumentsLeavesOneSilentChannel) {
  SynthHolder s;
  Bytes form   = bandForm({}, u"Empty");
  BandPtr band = parseBand(form);
  DmSynth_sendBandUpdate(&s.synth, band.get());
  // An empty band has no highest channel, yet the table gets one entry, the same length a band on
  // channel 0 alone would give.
  ASSERT_EQ(s.synth.channels_len, 1u);
  EXPECT_EQ(s.synth.channels[0].font, nullptr);
  // A null synthesizer or band must be ignored; getting past these two calls is the whole check.
  DmSynth_sendBandUpdate(nullptr, band.get());
  DmSynth_sendBandUpdate(&s.synth, nullptr);
}

TEST(DmSynthBand, PanAndVolumeFlagsSetAndStoreTheResetValues) {
  DlsPtr dls = sine();
  SynthHolder s;
  // Band values run from 0 to 127 and are stored as 0 to 1, so pan 127 becomes 1.0 and volume 0
  // becomes 0.0. Both ends of the range are used, and neither equals the default it replaces (0.5
  // and 1.0).
  InstrumentSpec first  = on(0, 0,
                             DmInstrument_VALID_PATCH | DmInstrument_VALID_PAN | DmInstrument_VALID_VOLUME |
                                 DmInstrument_VALID_TRANSPOSE);
  first.pan             = 127;
  first.volume          = 0;
  first.transpose       = -12;
  InstrumentSpec second = on(0, 0, DmInstrument_VALID_PATCH | DmInstrument_VALID_VOLUME);
  // Set without its flag on purpose: if it were applied, the pan would drop from 1.0 to 0.0, so
  // the unchanged value below shows that the flag decides.
  second.pan            = 0;
  second.volume         = 127;
  LoadedBand a({first}, dls.get()), b({second}, dls.get());
  DmSynth_sendBandUpdate(&s.synth, a.band.get());
  // This reference is read again after the second band. That works because the second band also
  // uses just channel 0, so the table has no need to grow and move.
  const DmSynthChannel& c = s.synth.channels[0];
  EXPECT_FLOAT_EQ(c.reset_pan, 1.0f);
  EXPECT_FLOAT_EQ(c.reset_volume, 0.0f);
  EXPECT_EQ(c.transpose, -12);
  EXPECT_FLOAT_EQ(kitChannel(c).pan, 1.0f);
  EXPECT_FLOAT_EQ(kitChannel(c).volume, 0.0f);

  DmSynth_sendBandUpdate(&s.synth, b.band.get());
  EXPECT_FLOAT_EQ(c.reset_pan, 1.0f) << "no pan flag: the previous band's pan stays";
  EXPECT_FLOAT_EQ(kitChannel(c).pan, 1.0f);
  EXPECT_FLOAT_EQ(c.reset_volume, 1.0f);
  EXPECT_FLOAT_EQ(kitChannel(c).volume, 1.0f);
  EXPECT_EQ(c.transpose, -12) << "no transpose flag: the transposition stays";
}

// The band gives nothing but a patch, so these are the values a new entry begins with: full
// volume, pan in the middle, and 8192, the centre of the 14-bit pitch wheel.
TEST(DmSynthBand, NewChannelStartsFromTheDefaults) {
  DlsPtr dls = sine();
  SynthHolder s;
  LoadedBand band({on(1)}, dls.get());
  DmSynth_sendBandUpdate(&s.synth, band.band.get());
  const DmSynthChannel& c = s.synth.channels[1];
  EXPECT_EQ(c.transpose, 0);
  EXPECT_FLOAT_EQ(c.reset_volume, 1.0f);
  EXPECT_FLOAT_EQ(c.reset_pan, 0.5f);
  EXPECT_EQ(c.reset_pitch, 8192);
}

TEST(DmSynthBand, PatchSelectsBankAndProgram) {
  DlsPtr dls = sine();
  SynthHolder s;
  // The second byte of the patch is the bank and the lowest one the program: 0x0105 is bank 1,
  // program 5. A program the collection lacks still binds the channel to the font, but leaves the
  // kit with preset -1.
  LoadedBand band({on(0, 0x0105), on(1, 0x0000), on(2, 0x0007)}, dls.get());
  DmSynth_sendBandUpdate(&s.synth, band.band.get());
  tsf* syn = s.synth.fonts.data[0].syn;
  EXPECT_EQ(kitChannel(s.synth.channels[0]).preset, tsf_get_presetindex(syn, 1, 5));
  EXPECT_GE(kitChannel(s.synth.channels[0]).preset, 0);
  EXPECT_EQ(kitChannel(s.synth.channels[1]).preset, tsf_get_presetindex(syn, 0, 0));
  EXPECT_EQ(kitChannel(s.synth.channels[2]).preset, -1) << "program 7 is not in the collection";
}

TEST(DmSynthBand, ChannelsTheKitCannotCreateAreIgnored) {
  DlsPtr dls = sine();
  SynthHolder s;
  LogCapture log;
  // 0xFFFFFFFF is the value whose "plus one" would wrap to 0 in 32 bits, and TSF_CHANNEL_LIMIT is
  // the first number past the end. Both must be left out before the table is sized, so channel 2
  // alone sets its length to 3. One warning is expected for each refused channel.
  LoadedBand band({on(0xFFFFFFFFu), on(TSF_CHANNEL_LIMIT), on(2)}, dls.get());
  DmSynth_sendBandUpdate(&s.synth, band.band.get());
  EXPECT_EQ(s.synth.channels_len, 3u);
  EXPECT_NE(s.synth.channels[2].font, nullptr);
  EXPECT_EQ(log.count(DmLogLevel_WARN, "beyond the synthesizer's channels"), 2u);
}

// A synthesizer with channels 0 and 1 bound to one shared font, ready for events. Members are
// initialised in the order written: `band` needs `dls`, and the constructor body needs both `band`
// and `s`.
struct SynthWithNote {
  DlsPtr dls = sine();
  SynthHolder s;
  LoadedBand band{{on(0), on(1)}, dls.get()};
  SynthWithNote() { DmSynth_sendBandUpdate(&s.synth, band.band.get()); }
  DmSynthChannel& channel(uint32_t c) { return s.synth.channels[c]; }
  const sonvek::tsfkit::Channel& kit(uint32_t c) { return kitChannel(channel(c)); }
  tsf* syn() { return s.synth.fonts.data[0].syn; }
};

TEST(DmSynthEvents, ControlChanges) {
  struct Case {
    uint8_t control;
    float value;
    float volume, pan;  // kit channel after the event
    bool warns;
  };
  // Controls 7 and 11 both write the channel volume, and 10 writes the pan. The other column holds
  // the default, 1.0 or 0.5, to show that an event leaves its neighbour alone. An unknown control
  // changes neither and is logged.
  const Case cases[] = {
      {7, 0.25f, 0.25f, 0.5f, false},
      {11, 0.75f, 0.75f, 0.5f, false},
      {10, 0.1f, 1.0f, 0.1f, false},
      {64, 0.3f, 1.0f, 0.5f, true},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps one event's value from showing up in the next.
    SynthWithNote f;
    LogCapture log;
    DmSynth_sendControl(&f.s.synth, 0, c.control, c.value);
    EXPECT_FLOAT_EQ(f.kit(0).volume, c.volume) << int(c.control);
    EXPECT_FLOAT_EQ(f.kit(0).pan, c.pan) << int(c.control);
    std::string warning = "DmSynth: Control change " + std::to_string(c.control) + " is unknown.";
    EXPECT_EQ(log.has(DmLogLevel_WARN, warning), c.warns) << int(c.control);
  }
}

// The reset calls store a value to return to, while the plain ones change the live channel. Here
// volume goes from 0.6 back to 0.2 and the wheel from 16000 back to 1000.
TEST(DmSynthEvents, ResetValuesComeBackOnReset) {
  SynthWithNote f;
  DmSynth_sendControlReset(&f.s.synth, 0, 7, 0.2f);
  DmSynth_sendControlReset(&f.s.synth, 0, 10, 0.9f);
  DmSynth_sendPitchBendReset(&f.s.synth, 0, 1000);
  DmSynth_sendControl(&f.s.synth, 0, 7, 0.6f);
  DmSynth_sendPitchBend(&f.s.synth, 0, 16000);
  EXPECT_EQ(f.kit(0).wheel, 16000);
  EXPECT_FLOAT_EQ(f.kit(0).volume, 0.6f);
  DmSynth_reset(&f.s.synth);
  EXPECT_FLOAT_EQ(f.kit(0).volume, 0.2f);
  EXPECT_FLOAT_EQ(f.kit(0).pan, 0.9f);
  EXPECT_EQ(f.kit(0).wheel, 1000);
  EXPECT_FLOAT_EQ(f.channel(0).reset_volume, 0.2f);
  // Controls 7 and 11 share one stored value, so this overwrites the 0.2 set through control 7.
  DmSynth_sendControlReset(&f.s.synth, 0, 11, 0.4f);
  EXPECT_FLOAT_EQ(f.channel(0).reset_volume, 0.4f) << "expression resets like volume";
  LogCapture log;
  DmSynth_sendControlReset(&f.s.synth, 0, 64, 0.4f);
  EXPECT_TRUE(log.has(DmLogLevel_WARN, "DmSynth: Control change 64 is unknown."));
}

TEST(DmSynthEvents, TransposeShiftsNoteOnAndOff) {
  SynthWithNote f;
  // With -12, note 69 sounds as key 57. The off for 57 is shifted too, to 45, where nothing plays;
  // the off for 69 finds key 57. Senders must name the same unshifted note in both events.
  f.channel(0).transpose = -12;
  DmSynth_sendNoteOn(&f.s.synth, 0, 69, 127);
  auto voices = activeVoices(f.syn());
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0]->key, 57);
  EXPECT_FALSE(voices[0]->released);
  DmSynth_sendNoteOff(&f.s.synth, 0, 57);
  EXPECT_FALSE(voices[0]->released) << "the off goes to the shifted key of the note named";
  DmSynth_sendNoteOff(&f.s.synth, 0, 69);
  EXPECT_TRUE(voices[0]->released);
}

// Both channels play on one font, so the first call has to pick voices by channel: it releases the
// two on channel 0 and leaves the one on channel 1. Nothing is rendered in between, so the
// released voices are still active and can be counted.
TEST(DmSynthEvents, NoteOffAllAndEverything) {
  SynthWithNote f;
  DmSynth_sendNoteOn(&f.s.synth, 0, 60, 100);
  DmSynth_sendNoteOn(&f.s.synth, 0, 64, 100);
  DmSynth_sendNoteOn(&f.s.synth, 1, 67, 100);
  DmSynth_sendNoteOffAll(&f.s.synth, 0);
  int released = 0;
  for (auto* v : activeVoices(f.syn())) released += v->released ? 1 : 0;
  EXPECT_EQ(released, 2);
  DmSynth_sendNoteOffEverything(&f.s.synth);
  for (auto* v : activeVoices(f.syn())) EXPECT_TRUE(v->released);
}

TEST(DmSynthEvents, RefusedNoteOnIsReported) {
  SynthWithNote f;
  f.syn()->state->heap.failAfter = 0;  // no voice can be had
  LogCapture log;
  DmSynth_sendNoteOn(&f.s.synth, 0, 60, 100);
  // Put back before the check so that later allocations in the kit succeed again.
  f.syn()->state->heap.failAfter = -1;
  EXPECT_TRUE(log.has(DmLogLevel_ERROR, "DmSynth: DmSynth_sendNoteOn encountered an error."));
}

TEST(DmSynthEvents, EventsWithoutAFontOrBeyondTheTableDoNothing) {
  SynthWithNote f;
  f.channel(1).font = nullptr;
  LogCapture log;
  // Channel 1 is in the table without a font, 2 is the first index past its end, and 1000 is far
  // outside. Control 64 would log a warning on a bound channel, so the empty log shows that the
  // channel is tested before the control.
  for (uint32_t channel : {1u, 2u, 1000u}) {
    DmSynth_sendNoteOn(&f.s.synth, channel, 60, 100);
    DmSynth_sendControl(&f.s.synth, channel, 64, 1.0f);
    DmSynth_sendControlReset(&f.s.synth, channel, 64, 1.0f);
    DmSynth_sendPitchBend(&f.s.synth, channel, 0);
    DmSynth_sendPitchBendReset(&f.s.synth, channel, 0);
    DmSynth_sendNoteOff(&f.s.synth, channel, 60);
    DmSynth_sendNoteOffAll(&f.s.synth, channel);
  }
  DmSynth_sendNoteOn(nullptr, 0, 60, 100);
  EXPECT_TRUE(activeVoices(f.syn()).empty());
  EXPECT_TRUE(log.lines().empty());
  // The kit still has channel 1 from the band. Its centred wheel shows that the bend to 0 was
  // dropped and not passed on.
  EXPECT_EQ(f.syn()->state->channels[1].wheel, 8192);
}

// The length argument counts samples over both sides, and the result is in bytes. 1000 stereo
// 16-bit samples are 500 frames and 2000 bytes; 1000 mono floats are 1000 frames and 4000 bytes.
// The filler value marks where writing stopped.
TEST(DmSynthRender, CountsAndBytes) {
  SynthWithNote f;
  DmSynth_sendNoteOn(&f.s.synth, 0, 69, 127);
  std::vector<int16_t> shorts(1002, 0x7777);
  EXPECT_EQ(DmSynth_render(&f.s.synth, shorts.data(), 1000, DmRenderOptions(DmRender_STEREO)), 2000u);
  EXPECT_EQ(shorts[1000], 0x7777) << "500 frames, nothing past them";
  EXPECT_NE(shorts[999], 0x7777);
  std::vector<float> floats(1001, 9.0f);
  EXPECT_EQ(DmSynth_render(&f.s.synth, floats.data(), 1000, DmRenderOptions(DmRender_FLOAT)), 4000u);
  EXPECT_EQ(floats[1000], 9.0f) << "mono: 1000 frames";
  EXPECT_NE(floats[999], 9.0f);
}

TEST(DmSynthRender, NoFontsWritesNothing) {
  SynthHolder s;
  std::vector<int16_t> buffer(100, 0x5555);
  // The full byte count, 100 times 2, is returned although the buffer is left as it was. A caller
  // can't take the result as a sign that silence was written.
  EXPECT_EQ(DmSynth_render(&s.synth, buffer.data(), 100, DmRenderOptions(DmRender_STEREO)), 200u);
  for (int16_t v : buffer) ASSERT_EQ(v, 0x5555);
}

TEST(DmSynthRender, SecondFontIsMixedIn) {
  // Two collections are needed here: bands on the same one would share a font, and nothing would
  // be mixed.
  DlsPtr a = sine(), b = sine();
  SynthHolder both, only;
  LoadedBand bandA({on(0)}, a.get()), bandB({on(1)}, b.get());
  DmSynth_sendBandUpdate(&both.synth, bandA.band.get());
  DmSynth_sendBandUpdate(&both.synth, bandB.band.get());
  DmSynth_sendBandUpdate(&only.synth, bandA.band.get());
  DmSynth_sendNoteOn(&both.synth, 0, 69, 127);
  DmSynth_sendNoteOn(&both.synth, 1, 69, 127);
  DmSynth_sendNoteOn(&only.synth, 0, 69, 127);
  std::vector<float> x(2000), y(2000);
  DmSynth_render(&both.synth, x.data(), 2000, DmRenderOptions(DmRender_FLOAT | DmRender_STEREO));
  DmSynth_render(&only.synth, y.data(), 2000, DmRenderOptions(DmRender_FLOAT | DmRender_STEREO));
  double px = 0, py = 0;
  // Both fonts play the same note at the same strength from the same start, so their waves line up
  // and the peak doubles. Had the second font overwritten the first, the two peaks would be about
  // equal.
  for (size_t i = 0; i < 2000; ++i) {
    px = std::max(px, double(std::abs(x[i])));
    py = std::max(py, double(std::abs(y[i])));
  }
  EXPECT_NEAR(px, 2 * py, 0.05 * py) << "the second font adds to the first";
}

TEST(DmSynthRender, VolumeReachesEveryFont) {
  DlsPtr a = sine(), b = sine();
  SynthHolder s;
  LoadedBand bandA({on(0)}, a.get()), bandB({on(1)}, b.get());
  DmSynth_sendBandUpdate(&s.synth, bandA.band.get());
  // Set between the two bands, so the second font doesn't exist yet. The synthesizer has to
  // remember the volume and hand it to fonts made later; the call further down checks the fonts
  // that are already there.
  DmSynth_setVolume(&s.synth, 0.25f);
  DmSynth_sendBandUpdate(&s.synth, bandB.band.get());
  EXPECT_FLOAT_EQ(s.synth.fonts.data[1].syn->state->globalGain, 0.25f)
      << "a new font takes the master volume";
  DmSynth_setVolume(&s.synth, 0.5f);
  for (uint64_t i = 0; i < s.synth.fonts.length; ++i)
    EXPECT_FLOAT_EQ(s.synth.fonts.data[i].syn->state->globalGain, 0.5f);
  DmSynth_setVolume(nullptr, 1.0f);
}

}  // namespace
