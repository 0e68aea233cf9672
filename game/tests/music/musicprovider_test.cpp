// What both music providers share, with the audio side run by hand: posting, the take-over at the
// start of a render call, enabling, and the transition a request asks for.
#include "gamemusic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Tags       = GameMusic::Tags;
using Transition = GameMusic::Transition;

// A provider that writes down what it is asked to start and stop instead of playing.
class RecordingProvider final : public GameMusic::MusicProvider {
 public:
  // One call of startTheme, with the transition worked out at that moment. The defaulted == lets a
  // whole list of starts be compared at once.
  struct Start {
    std::string file;
    Tags tags;
    Transition transition;
    bool operator==(const Start&) const = default;
  };

  void renderSound(int16_t* out, size_t frames) override {
    // Samples are interleaved stereo, so a block of `frames` frames holds twice as many values.
    std::fill(out, out + frames * 2, int16_t(0));
    // Leaving before updateTheme() keeps a request posted while disabled waiting, to be taken over
    // by the first render after enabling.
    if (!isEnabled()) return;
    updateTheme();
  }
  // Counts the call and then passes it on, so the shared behaviour of the base class still runs.
  void stopTheme() override {
    ++stops;
    MusicProvider::stopTheme();
  }
  Tags playingTags() const { return currentTags; }

  std::vector<Start> starts;
  int stops = 0;

 private:
  // Called when a render takes a request over. The transition has to be computed before
  // currentTags is overwritten, or it would compare the new tags with themselves.
  void startTheme(const skarda::IMusicTheme& theme, Tags tags) override {
    starts.push_back({theme.file, tags, transition(currentTags, tags)});
    currentTags = tags;
  }
};

skarda::IMusicTheme theme(const std::string& file) {
  skarda::IMusicTheme t;
  t.file = file;
  return t;
}

// Daytime and mode are joined by or. Day adds no bit of its own, so DayFgt is simply Fgt, and the
// night variants or in Ngt.
constexpr Tags DayStd = GameMusic::Day;
constexpr Tags NgtStd = GameMusic::Ngt;
constexpr Tags DayFgt = GameMusic::Fgt;
constexpr Tags NgtFgt = Tags(GameMusic::Ngt | GameMusic::Fgt);
constexpr Tags DayThr = GameMusic::Thr;
constexpr Tags NgtThr = Tags(GameMusic::Ngt | GameMusic::Thr);

// One action of a scripted run. File and tags matter for Post alone; the other kinds leave them at
// their defaults.
struct Step {
  enum Kind { Post, Render, Enable, Disable } kind;
  std::string file = {};
  Tags tags        = DayStd;
};

Step post(const std::string& f, Tags t = DayStd) {
  return {Step::Post, f, t};
}
const Step render{Step::Render};
const Step enable{Step::Enable};
const Step disable{Step::Disable};

TEST(MusicProvider, PostingAndTakeOver) {
  using S = RecordingProvider::Start;
  // The steps to run and what must be seen after the last of them: every start in order, the
  // number of stopTheme() calls, the tags last started with and the theme still held.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<S> starts;
    int stops;
    Tags playing;
    const char* held;  // null: nothing held
  };
  // Posting only leaves a request, and a render acts on it, so the place of each render decides
  // the outcome. In the "in turn" row, threat to fight gives Fill and fight to standard gives
  // Break. Disabling counts as one stop even when no theme has started yet, which is why the row
  // that posts while disabled expects 1.
  const Case cases[] = {
      {"two posts before a render: only the second starts",
       {post("A.SGT"), post("B.SGT", NgtFgt), render, render},
       {{"B.SGT", NgtFgt, Transition::None}},
       0,
       NgtFgt,
       "B.SGT"},
      {"the same new theme posted twice starts once",
       {post("A.SGT"), post("A.SGT"), render, render},
       {{"A.SGT", DayStd, Transition::None}},
       0,
       DayStd,
       "A.SGT"},
      {"the playing theme posted with other tags changes nothing, its tags included",
       {post("A.SGT", DayThr), render, post("A.SGT", NgtFgt), render},
       {{"A.SGT", DayThr, Transition::None}},
       0,
       DayThr,
       "A.SGT"},
      {"themes in turn, each against the tags of the one before",
       {post("A.SGT", DayThr), render, post("B.SGT", NgtFgt), render, post("A.SGT", DayStd), render},
       {{"A.SGT", DayThr, Transition::None},
        {"B.SGT", NgtFgt, Transition::Fill},
        {"A.SGT", DayStd, Transition::Break}},
       0,
       DayStd,
       "A.SGT"},
      {"a theme changed and changed back before the take-over starts again",
       {post("A.SGT"), render, post("B.SGT"), post("A.SGT"), render},
       {{"A.SGT", DayStd, Transition::None}, {"A.SGT", DayStd, Transition::None}},
       0,
       DayStd,
       "A.SGT"},
      {"an empty file name stops the theme",
       {post("A.SGT"), render, post(""), render},
       {{"A.SGT", DayStd, Transition::None}},
       1,
       DayStd,
       nullptr},
      {"a theme posted while disabled starts when enabled",
       {disable, post("A.SGT", NgtStd), render, render, enable, render},
       {{"A.SGT", NgtStd, Transition::None}},
       1,
       NgtStd,
       "A.SGT"},
      {"disabling drops the held theme: enabling again starts nothing",
       {post("A.SGT"), render, disable, render, enable, render},
       {{"A.SGT", DayStd, Transition::None}},
       1,
       DayStd,
       nullptr},
      {"enabling twice or disabling twice acts once",
       {post("A.SGT"), render, enable, render, disable, disable},
       {{"A.SGT", DayStd, Transition::None}},
       1,
       DayStd,
       nullptr},
  };
  for (const Case& c : cases) {
    // A new provider for each row, since tags, counts and requests would otherwise carry over from
    // the row before.
    RecordingProvider p;
    // Room for the 32 stereo frames that each Render step asks for.
    int16_t block[64];
    for (const Step& s : c.steps) switch (s.kind) {
        case Step::Post:
          p.playTheme(theme(s.file), s.tags);
          break;
        case Step::Render:
          p.renderSound(block, 32);
          break;
        case Step::Enable:
          p.setEnabled(true);
          break;
        case Step::Disable:
          p.setEnabled(false);
          break;
      }
    EXPECT_EQ(p.starts, c.starts) << c.name;
    EXPECT_EQ(p.stops, c.stops) << c.name;
    EXPECT_EQ(p.playingTags(), c.playing) << c.name;
    const auto held = p.held();
    EXPECT_EQ(held.has_value(), c.held != nullptr) << c.name;
    // The expectation above doesn't end the test when it fails, so both sides are checked before
    // either is read.
    if (held && c.held) {
      EXPECT_EQ(held->file, c.held) << c.name;
    }
  }
}

TEST(MusicProvider, TransitionByMode) {
  // Only the modes count: each row holds for every daytime on both sides.
  struct Case {
    Tags from, to;
    Transition t;
    Dx8::DMUS_EMBELLISHT_TYPES own;
  };
  // The mode being entered matters as much as the one being left: Fill comes only from threat into
  // fight, Break from threat or fight back to standard, and entering threat has no transition.
  // Staying in the same mode has none either.
  const Case cases[] = {
      {DayThr, DayFgt, Transition::Fill, Dx8::DMUS_EMBELLISHT_FILL},
      {DayStd, DayFgt, Transition::None, Dx8::DMUS_EMBELLISHT_NORMAL},
      {DayFgt, DayFgt, Transition::None, Dx8::DMUS_EMBELLISHT_NORMAL},
      {DayStd, DayThr, Transition::None, Dx8::DMUS_EMBELLISHT_NORMAL},
      {DayFgt, DayThr, Transition::None, Dx8::DMUS_EMBELLISHT_NORMAL},
      {DayThr, DayThr, Transition::None, Dx8::DMUS_EMBELLISHT_NORMAL},
      {DayFgt, DayStd, Transition::Break, Dx8::DMUS_EMBELLISHT_BREAK},
      {DayThr, DayStd, Transition::Break, Dx8::DMUS_EMBELLISHT_BREAK},
      {DayStd, DayStd, Transition::None, Dx8::DMUS_EMBELLISHT_NORMAL},
  };
  for (const Case& c : cases)
    for (int fromNight = 0; fromNight < 2; ++fromNight)
      for (int toNight = 0; toNight < 2; ++toNight) {
        // The rows hold day tags, so or-ing in 0 or 1 gives the day or night variant. That makes
        // four combinations for each row, all expected to give the same result.
        const Tags from = Tags(c.from | fromNight), to = Tags(c.to | toNight);
        EXPECT_EQ(GameMusic::MusicProvider::transition(from, to), c.t) << int(from) << "->" << int(to);
        EXPECT_EQ(
            GameMusic::BrisveldanMusicProvider::embellishment(GameMusic::MusicProvider::transition(from, to)),
            c.own);
      }
  // Building tags through mkTags must agree with or-ing the flags by hand, as the constants above
  // do.
  EXPECT_EQ(GameMusic::mkTags(GameMusic::Ngt, GameMusic::Thr), NgtThr);
}

TEST(MusicProvider, DisabledBlocksAreExactlyTheirFramesOfSilence) {
  GameMusic::BrisveldanMusicProvider own;
  GameMusic::QuorvelMusicProvider library;
  for (GameMusic::MusicProvider* p :
       {static_cast<GameMusic::MusicProvider*>(&own), static_cast<GameMusic::MusicProvider*>(&library)}) {
    // The theme is posted before disabling, so silence is expected even though music has been
    // asked for.
    p->playTheme(theme("A.SGT"), DayStd);
    p->setEnabled(false);
    for (size_t frames : {size_t(1), size_t(333), size_t(1024)}) {
      // Six extra samples follow the block, and everything starts at a non-zero pattern. Samples
      // left unwritten and samples written past the end both show up: 333 frames must clear
      // exactly 666 values and leave the last 6 alone.
      std::vector<int16_t> block(frames * 2 + 6, int16_t(0x5A5A));
      p->renderSound(block.data(), frames);
      EXPECT_TRUE(std::all_of(block.begin(), block.begin() + ptrdiff_t(frames * 2),
                              [](int16_t v) { return v == 0; }));
      EXPECT_TRUE(std::all_of(block.begin() + ptrdiff_t(frames * 2), block.end(),
                              [](int16_t v) { return v == int16_t(0x5A5A); }));
    }
  }
}

TEST(MusicProvider, LibraryProviderWithoutMusicDeliversSilenceNotTheOldBlock) {
  // Nothing has given the performance an instrument yet, so the library writes nothing: the block
  // the engine hands over still holds what it held before.
  GameMusic::QuorvelMusicProvider p;
  // Filled with a non-zero value, so a provider that left the block untouched would fail the
  // check. Unlike in the test above, the provider isn't disabled here, and no theme is posted.
  std::vector<int16_t> block(2048 * 2, int16_t(12345));
  p.renderSound(block.data(), 2048);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace
