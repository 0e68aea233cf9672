#include "musicplayer/mixer.h"

#include <game_kit/dx8/handmusic.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game_kit::HandCurve;
using game_kit::HandInstrument;
using game_kit::HandMusic;
using game_kit::HandNote;
using game_kit::HandPattern;
using Groove = Dx8::PatternList::Groove;

constexpr int64_t frameOf(uint64_t ms) {
  return int64_t(ms) * 44100 / 1000;
}

struct Event {
  bool on                             = false;
  int64_t frame                       = 0;
  uint8_t key                         = 0;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Event& e) {
  return o << (e.on ? "on " : "off ") << int(e.key) << "@" << e.frame;
}

Event on(uint8_t key, int64_t frame) {
  return {true, frame, key};
}
Event off(uint8_t key, int64_t frame) {
  return {false, frame, key};
}

// Writes down every key the fonts start and end, with the mixer's frame.
class Trace {
 public:
  Trace() {
    Dx8::SoundFont::setNoteTrace([this](const Dx8::SoundFont::NoteEvent& e) {
      events.push_back({e.on, e.frame, e.note});
      if (hook) hook(e);
    });
  }
  ~Trace() { Dx8::SoundFont::setNoteTrace({}); }

  std::vector<uint8_t> startedKeys() const {
    std::vector<uint8_t> k;
    for (auto& e : events)
      if (e.on) k.push_back(e.key);
    return k;
  }
  std::vector<Event> starts() const {
    std::vector<Event> s;
    for (auto& e : events)
      if (e.on) s.push_back(e);
    return s;
  }

  std::vector<Event> events;
  std::function<void(const Dx8::SoundFont::NoteEvent&)> hook;
};

// Renders `frames` frames in blocks of at most `block`.
std::vector<int16_t> play(Dx8::Mixer& m, size_t frames, size_t block) {
  std::vector<int16_t> all;
  std::vector<int16_t> buf(block * 2);
  while (frames > 0) {
    const size_t n = std::min(frames, block);
    m.mix(buf.data(), n);
    all.insert(all.end(), buf.begin(), buf.begin() + ptrdiff_t(n * 2));
    frames -= n;
  }
  return all;
}

bool silent(const std::vector<int16_t>& s) {
  return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
}

TEST(Dx8Mixer, SampleConversionAndPlayTime) {
  struct Case {
    float in;
    int16_t out;
  };
  const Case cases[] = {{1.0f, 32767},   {-1.0f, -32767},     {1.00002f, 32767}, {-1.00005f, -32768},
                        {0.5f, 16383},   {-0.5f, -16383},     {0.0f, 0},         {4.0f, 32767},
                        {-4.0f, -32768}, {1.0000151f, 32767}, {0.99999f, 32767}, {-0.99999f, -32767}};
  for (const Case& c : cases) EXPECT_EQ(Dx8::Mixer::toPcm16(c.in), c.out) << c.in;

  // The play time follows the frames rendered, in whole milliseconds; a music with a long silent
  // pattern lets the cursor run without skipping.
  HandMusic hm({game_kit::handPattern(2000, {{0, 2000, 69}}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100)});
  Dx8::Mixer m;
  m.setMusic(hm.music);
  play(m, 1000, 1000);  // taken in only
  EXPECT_EQ(m.currentPlayTime(), 0);
  play(m, 22, 22);
  EXPECT_EQ(m.currentPlayTime(), 0);
  play(m, 22050 - 22, 4096);
  EXPECT_EQ(m.currentPlayTime(), 500);
  play(m, 22050, 4096);
  EXPECT_EQ(m.currentPlayTime(), 1000);
}

TEST(Dx8Mixer, FirstCallTakesTheMusicInTheSecondStartsTheWantedPattern) {
  // The first groove level is 30: of the FILL patterns only the one whose range holds 30 fits.
  HandMusic hm({game_kit::handPattern(100, {{0, 50, 40}}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100),
                game_kit::handPattern(100, {{0, 50, 41}}, Dx8::DMUS_EMBELLISHT_FILL, 51, 100),
                game_kit::handPattern(100, {{0, 50, 42}}, Dx8::DMUS_EMBELLISHT_FILL, 1, 50)},
               {Groove{0, 30, 0}, Groove{0, 80, 0}});
  Trace trace;
  Dx8::Mixer m;
  m.setMusic(hm.music, Dx8::DMUS_EMBELLISHT_FILL);
  std::vector<int16_t> first(512 * 2, 7);
  m.mix(first.data(), 512);
  EXPECT_TRUE(silent(first));
  EXPECT_TRUE(trace.events.empty());
  EXPECT_EQ(m.currentPlayTime(), 0);

  const auto second = play(m, 512, 512);
  EXPECT_EQ(trace.events, (std::vector<Event>{on(42, 0)}));
  EXPECT_FALSE(silent(second));
  // The embellishment was used once: the next choice wants NORMAL again.
  play(m, size_t(frameOf(100)), 4096);
  EXPECT_EQ(trace.startedKeys(), (std::vector<uint8_t>{42, 40}));
}

TEST(Dx8Mixer, NotesStartAndEndAtExactFrames) {
  // One 200 ms pattern, repeated: ends come before starts at the same frame; a note that starts
  // exactly where a block ends is applied once, there.
  const HandPattern p  = game_kit::handPattern(200, {{0, 100, 60}, {100, 50, 61}, {7, 3, 62}, {150, 50, 63}},
                                               Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100);
  const int64_t second = frameOf(200);
  const std::vector<Event> expected = {
      on(60, 0),
      on(62, frameOf(7)),
      off(62, frameOf(7) + frameOf(3)),
      off(60, frameOf(100)),
      on(61, frameOf(100)),
      off(61, frameOf(100) + frameOf(50)),
      on(63, frameOf(150)),
      off(63, frameOf(150) + frameOf(50)),
      // The note off at the pattern's end and the next pattern's first note at the same frame.
      on(60, second),
      on(62, second + frameOf(7)),
  };
  struct Case {
    size_t block;
    const char* why;
  };
  const Case cases[] = {
      {4096, "blocks across events"},
      {size_t(frameOf(100)), "a block ends on a note end and a note start"},
      {size_t(frameOf(7)), "a block ends on the first later start"},
      {size_t(frameOf(200)), "a block ends on the pattern's end"},
      {1, "one frame at a time"},
  };
  for (const Case& c : cases) {
    HandMusic hm({p});
    Trace trace;
    {
      Dx8::Mixer m;
      m.setMusic(hm.music);
      play(m, 16, 16);  // taken in
      play(m, size_t(second + frameOf(8)), c.block);
    }
    // The mixer's destruction ends what still sounds; compare what came before.
    ASSERT_GE(trace.events.size(), expected.size()) << c.why;
    const std::vector<Event> head(trace.events.begin(), trace.events.begin() + ptrdiff_t(expected.size()));
    EXPECT_EQ(head, expected) << c.why;
  }
}

TEST(Dx8Mixer, SilentPatternRestIsSkippedButRestsArePlayed) {
  // The first pattern's note at 0 is in no variation, so nothing sounds; its note at 500 ms still
  // starts on time after the silence. In the second, nothing sounds after the note at 0 ends: the
  // rest of that pattern is skipped and the third starts at once.
  HandMusic hm({game_kit::handPattern(1000, {{0, 100, 50, 0, 0}, {500, 100, 51}}),
                game_kit::handPattern(1000, {{0, 10, 60}}), game_kit::handPattern(1000, {{0, 100, 70}})});
  Trace trace;
  Dx8::Mixer m;
  m.setMusic(hm.music);
  play(m, 64, 64);
  const auto first = play(m, size_t(frameOf(1000)), 1024);
  // After each pattern's last note and its release nothing is left to play: the rests of the first
  // and second patterns are skipped, and the skipped time is not output.
  EXPECT_EQ(trace.starts(),
            (std::vector<Event>{on(51, frameOf(500)), on(60, frameOf(1000)), on(70, frameOf(2000))}));
  EXPECT_TRUE(silent(std::vector<int16_t>(first.begin(), first.begin() + frameOf(500) * 2)));
  EXPECT_FALSE(silent(std::vector<int16_t>(first.begin() + frameOf(500) * 2, first.end())));
  EXPECT_GT(m.currentPlayTime(), 2000);
}

TEST(Dx8Mixer, VariationsFollowTheChoiceCounter) {
  // Three variations; keys 40..42 at the first instant, 50..52 later, one per variation; the
  // second instrument counts no variation and never sounds.
  HandPattern p = game_kit::handPattern(100, {}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100);
  p.instruments = {HandInstrument{1.0f, 3}, HandInstrument{1.0f, 0}};
  for (uint8_t v = 0; v < 3; ++v) {
    p.notes.push_back({0, 20, uint8_t(40 + v), 0, 1u << v});
    p.notes.push_back({50, 20, uint8_t(50 + v), 0, 1u << v});
  }
  p.notes.push_back({0, 20, 90, 1});
  p.notes.push_back({50, 20, 91, 1});
  HandMusic hm({p});
  Trace trace;
  Dx8::Mixer m;
  m.setMusic(hm.music);
  play(m, 16, 16);
  play(m, size_t(frameOf(100)) * 4 - 10, 1000);
  const std::vector<uint8_t> expected = {40, 51, 41, 52, 42, 50, 40, 51};
  EXPECT_EQ(trace.startedKeys(), expected);
}

struct ChoiceCase {
  const char* name;
  std::vector<HandPattern> patterns;
  std::vector<Groove> grooves;
  Dx8::DMUS_EMBELLISHT_TYPES wanted;
  std::vector<uint8_t> keys;  // the first key of each pattern played, in order
};

HandPattern keyed(uint64_t length, uint8_t key, Dx8::DMUS_EMBELLISHT_TYPES e = Dx8::DMUS_EMBELLISHT_NORMAL,
                  uint8_t bottom = 1, uint8_t top = 100) {
  return game_kit::handPattern(length, {{0, 10, key}}, e, bottom, top);
}

TEST(Dx8Mixer, PatternChoice) {
  using enum Dx8::DMUS_EMBELLISHT_TYPES;
  const ChoiceCase cases[] = {
      {"the start index runs one past the previous pattern",
       {keyed(50, 1), keyed(50, 2), keyed(50, 3)},
       {},
       DMUS_EMBELLISHT_NORMAL,
       {1, 2, 3, 1, 2}},
      {"no pattern of the wanted kind: the first of nonzero length, then onwards",
       {keyed(0, 9), keyed(50, 1), keyed(50, 2)},
       {},
       DMUS_EMBELLISHT_BREAK,
       {1, 2, 1, 2}},
      {"groove levels by the choice count, a pattern of length 0 never chosen",
       {keyed(0, 9, DMUS_EMBELLISHT_NORMAL, 1, 100), keyed(50, 1, DMUS_EMBELLISHT_NORMAL, 1, 50),
        keyed(50, 2, DMUS_EMBELLISHT_NORMAL, 51, 100)},
       {Groove{0, 10, 0}, Groove{0, 60, 0}, Groove{0, 70, 0}},
       DMUS_EMBELLISHT_NORMAL,
       {1, 2, 2, 1, 2, 2}},
      {"without grooves every range passes",
       {keyed(50, 1, DMUS_EMBELLISHT_NORMAL, 90, 100), keyed(50, 2, DMUS_EMBELLISHT_NORMAL, 0, 0)},
       {},
       DMUS_EMBELLISHT_NORMAL,
       {1, 2, 1}},
      {"an embellishment is wanted once, then NORMAL",
       {keyed(50, 1), keyed(50, 2, DMUS_EMBELLISHT_FILL), keyed(50, 3)},
       {},
       DMUS_EMBELLISHT_FILL,
       {2, 3, 1, 3}},
      {"the groove level picks among the wanted kind",
       {keyed(50, 1, DMUS_EMBELLISHT_INTRO, 1, 20), keyed(50, 2, DMUS_EMBELLISHT_INTRO, 21, 40),
        keyed(50, 3)},
       {Groove{0, 30, 0}},
       DMUS_EMBELLISHT_INTRO,
       {2, 3, 3}},
  };
  for (const ChoiceCase& c : cases) {
    HandMusic hm(c.patterns, c.grooves);
    Trace trace;
    Dx8::Mixer m;
    m.setMusic(hm.music, c.wanted);
    play(m, 16, 16);
    play(m, size_t(frameOf(50)) * (c.keys.size() - 1) + 10, 777);
    EXPECT_EQ(trace.startedKeys(), c.keys) << c.name;
  }
}

TEST(Dx8Mixer, TakingOverAMusic) {
  using enum Dx8::DMUS_EMBELLISHT_TYPES;
  // A long note of the first music rings over the switch unless FILL or BREAK is asked for; the
  // new music's own FILL or BREAK plays first; its groove count starts again.
  struct Case {
    const char* name;
    Dx8::DMUS_EMBELLISHT_TYPES wanted;
    bool endsRinging;
    std::vector<uint8_t> keys;  // starts after the switch
  };
  const Case cases[] = {
      {"NORMAL lets notes ring, grooves restart", DMUS_EMBELLISHT_NORMAL, false, {20, 21}},
      {"FILL ends them and plays the new fill", DMUS_EMBELLISHT_FILL, true, {22, 21}},
      {"BREAK ends them; without a break the first pattern", DMUS_EMBELLISHT_BREAK, true, {20, 21}},
  };
  for (const Case& c : cases) {
    HandMusic a({game_kit::handPattern(100, {{0, 5000, 10}}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100)});
    HandMusic b({keyed(50, 20, DMUS_EMBELLISHT_NORMAL, 1, 50), keyed(50, 21, DMUS_EMBELLISHT_NORMAL, 51, 100),
                 keyed(50, 22, DMUS_EMBELLISHT_FILL, 1, 100)},
                {Groove{0, 10, 0}, Groove{0, 90, 0}});
    Trace trace;
    Dx8::Mixer m;
    m.setMusic(a.music);
    play(m, 16, 16);
    play(m, 1000, 1000);
    trace.events.clear();
    m.setMusic(b.music, c.wanted);
    play(m, 1000, 1000);  // the switch comes after the first stretch of this call, at frame 2000
    play(m, size_t(frameOf(50)), 1000);
    std::vector<uint8_t> keys = trace.startedKeys();
    EXPECT_EQ(keys, c.keys) << c.name;
    ASSERT_FALSE(trace.events.empty()) << c.name;
    const bool ended = trace.events[0] == off(10, 2000);
    EXPECT_EQ(ended, c.endsRinging) << c.name;
    EXPECT_EQ(trace.starts().front().frame, 2000) << c.name;
  }

  // Handing over the music being played changes nothing: no switch, no embellishment.
  HandMusic a({keyed(50, 1), keyed(50, 2)});
  Trace trace;
  Dx8::Mixer m;
  m.setMusic(a.music);
  play(m, 16, 16);
  play(m, 100, 100);
  m.setMusic(a.music, DMUS_EMBELLISHT_FILL);
  play(m, size_t(frameOf(50)), 1000);
  EXPECT_EQ(trace.startedKeys(), (std::vector<uint8_t>{1, 2}));
}

// Renders one sustained note through a pattern with the curves and through the same pattern
// without them; the ratio of the two outputs is the gain the curves apply.
std::vector<double> curveGain(const std::vector<HandCurve>& curves, float bandVolume, size_t frames,
                              size_t block, uint32_t varCount = 1) {
  auto render = [&](bool withCurves) {
    HandPattern p = game_kit::handPattern(5000, {{0, 5000, 69}}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100);
    p.instruments = {HandInstrument{withCurves ? bandVolume : 1.0f, uint8_t(varCount)}};
    if (withCurves) p.curves = curves;
    HandMusic hm({p});
    Dx8::Mixer m;
    m.setMusic(hm.music);
    play(m, 16, 16);
    return play(m, frames, block);
  };
  const auto with = render(true), without = render(false);
  std::vector<double> gain(frames, -1.0);
  for (size_t f = 0; f < frames; ++f) {
    const double ref = without[f * 2];
    if (std::abs(ref) > 3000) gain[f] = double(with[f * 2]) / ref;
  }
  return gain;
}

// The first measured frame at or after f, with its gain.
struct Measured {
  size_t frame = 0;
  double gain  = -1;
};
Measured measureAt(const std::vector<double>& g, size_t f) {
  for (size_t i = f; i < g.size() && i < f + 400; ++i)
    if (g[i] >= 0) return {i, g[i]};
  return {};
}

double shapeLevel(Dx8::Shape s, double x) {
  switch (s) {
    case Dx8::DMUS_CURVES_LINEAR:
      return x;
    case Dx8::DMUS_CURVES_INSTANT:
      return 1.0;
    case Dx8::DMUS_CURVES_EXP:
      return x * x;
    case Dx8::DMUS_CURVES_LOG:
      return std::sqrt(x);
    case Dx8::DMUS_CURVES_SINE:
      return std::sin(x * M_PI / 2);
  }
  return -1;
}

TEST(Dx8Mixer, CurvesActAsSquaredVolume) {
  using enum Dx8::Shape;
  struct Case {
    Dx8::Shape shape;
    Dx8::Control ctrl;  // not consulted: every curve acts on volume
  };
  const Case cases[] = {
      {DMUS_CURVES_LINEAR, Dx8::ChannelVolume}, {DMUS_CURVES_INSTANT, Dx8::ChannelVolume},
      {DMUS_CURVES_EXP, Dx8::ExpressionCtl},    {DMUS_CURVES_LOG, Dx8::Pan},
      {DMUS_CURVES_SINE, Dx8::ModWheel},
  };
  for (const Case& c : cases) {
    const auto g = curveGain({{0, 1000, c.shape, 0.0f, 1.0f, 0, 0xFFFFFFFF, c.ctrl}}, 1.0f, 44100, 4096);
    for (size_t at : {size_t(frameOf(250)), size_t(frameOf(500)), size_t(frameOf(900))}) {
      const Measured m = measureAt(g, at);
      ASSERT_GE(m.gain, 0) << int(c.shape);
      const double level = shapeLevel(c.shape, double(m.frame) / double(frameOf(1000)));
      EXPECT_NEAR(m.gain, level * level, 1e-3) << int(c.shape) << " at " << m.frame;
    }
  }
  // The figure of the table: linear from 0 to 1 over 1000 ms is level 0.5, gain 0.25 at 500 ms.
  const auto linear = curveGain({{0, 1000, DMUS_CURVES_LINEAR, 0.0f, 1.0f}}, 1.0f, 22500, 4096);
  EXPECT_NEAR(measureAt(linear, size_t(frameOf(500))).gain, 0.25, 3e-3);

  // Band volume acts squared, with or without curves.
  EXPECT_NEAR(measureAt(curveGain({}, 0.5f, 8192, 4096), 4096).gain, 0.25, 1e-3);
  const auto both = curveGain({{0, 1000, DMUS_CURVES_INSTANT, 0.0f, 0.5f}}, 0.5f, 8192, 4096);
  EXPECT_NEAR(measureAt(both, 4096).gain, 0.0625, 1e-3);

  // A curve in no variation of the counter does nothing.
  const auto none = curveGain({{0, 1000, DMUS_CURVES_LINEAR, 0.0f, 1.0f, 0, 0}}, 1.0f, 8192, 4096);
  EXPECT_NEAR(measureAt(none, 4096).gain, 1.0, 1e-3);
}

TEST(Dx8Mixer, CurveLevelCarriesBetweenStretches) {
  // A curve from 1.0 down to 0.2 over 100 ms, inside one block of 200 ms: frames after its end keep
  // the level the stretch began with (1.0); the next block starts from the curve's last value.
  const size_t block = size_t(frameOf(200));
  const double span  = double(frameOf(100));
  const auto g       = curveGain({{0, 100, Dx8::DMUS_CURVES_LINEAR, 1.0f, 0.2f}}, 1.0f, block * 2, block);
  const Measured mid = measureAt(g, size_t(frameOf(50)));
  const double level = 1.0 - 0.8 * double(mid.frame) / span;
  EXPECT_NEAR(mid.gain, level * level, 1e-3);
  EXPECT_NEAR(measureAt(g, size_t(frameOf(150))).gain, 1.0, 1e-3);
  const double last = 1.0 - 0.8 * (span - 1) / span;
  EXPECT_NEAR(measureAt(g, block + 10).gain, last * last, 1e-3);
  EXPECT_NEAR(measureAt(g, block + 4000).gain, last * last, 1e-3);
}

TEST(Dx8Mixer, LookAheadAndNoteTableMustAgree) {
  // The trace's note off at 100 ms moves the note that the look-ahead found starting there.
  HandMusic hm(
      {game_kit::handPattern(200, {{0, 100, 60}, {100, 10, 61}}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100)});
  Trace trace;
  Dx8::PatternList::PatternInternal& p = hm.pattern(0);
  trace.hook                           = [&](const Dx8::SoundFont::NoteEvent& e) {
    if (!e.on && e.note == 60) p.waves[1].at = 101;
  };
  Dx8::Mixer m;
  m.setMusic(hm.music);
  play(m, 16, 16);
  try {
    play(m, 8820, 8820);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "mixer critical error");
  }
}

TEST(Dx8Mixer, EmptyMusicsAreSilence) {
  struct Case {
    const char* name;
    std::vector<HandPattern> patterns;
  };
  const Case cases[] = {
      {"no patterns", {}},
      {"patterns of length 0", {keyed(0, 1), keyed(0, 2)}},
  };
  for (const Case& c : cases) {
    HandMusic hm(c.patterns);
    Trace trace;
    Dx8::Mixer m;
    m.setMusic(hm.music);
    EXPECT_TRUE(silent(play(m, 4096, 1024))) << c.name;
    EXPECT_TRUE(trace.events.empty()) << c.name;
  }
  // A mixer without music is silent too, and its master volume scales what plays.
  Dx8::Mixer idle;
  EXPECT_TRUE(silent(play(idle, 512, 512)));

  HandMusic hm({game_kit::handPattern(1000, {{0, 1000, 69}}, Dx8::DMUS_EMBELLISHT_NORMAL, 1, 100)});
  auto level = [&](float master, float music) {
    Dx8::Mixer m;
    m.setMusic(hm.music);
    play(m, 16, 16);
    m.setVolume(master);
    m.setMusicVolume(music);
    const auto s = play(m, 4096, 4096);
    double peak  = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(double(v)));
    return peak;
  };
  const double full = level(1.0f, 1.0f);
  ASSERT_GT(full, 1000);
  EXPECT_NEAR(level(0.5f, 1.0f) / full, 0.5, 1e-3);
  EXPECT_NEAR(level(1.0f, 0.25f) / full, 0.25, 1e-3);
}

}  // namespace
