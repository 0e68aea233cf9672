// Composed transitions: what the one-measure segment holds, and how it plays.
#include "playbacktesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace playtest;

// The four things a transition is composed from, with the style, band and target each holding a
// single reference. The tests rely on that count to see what composing retains.
struct Inputs {
  StylePtr style;
  BandPtr band;
  SegmentPtr target;
  DmMessage_Chord chord{};
  Inputs() {
    DmStyle* s = nullptr;
    DmStyle_create(&s);
    s->tempo          = 84.0;
    // Sets the measure the tests reckon with: at 768 ticks to a quarter note, 4/4 lasts 4 * 768 =
    // 3072.
    s->time_signature = DmTimeSignature{4, 4, 2};
    style.reset(s);
    DmBand* b = nullptr;
    DmBand_create(&b);
    band.reset(b);
    DmSegment* t = nullptr;
    DmSegment_create(&t);
    t->downloaded = true;
    target.reset(t);
    chord.type = DmMessage_CHORD;
    std::strcpy(chord.name, "Dm");
  }
  SegmentPtr compose(DmEmbellishmentType embellishment, DmResult expected = DmResult_SUCCESS) {
    // Starts as a non-null dummy, so the null expected after a failure must have been written by
    // the call itself. The checks are EXPECT because ASSERT can't be used in a function that
    // returns a value.
    DmSegment* out = reinterpret_cast<DmSegment*>(1);
    EXPECT_EQ(Dm_composeTransition(style.get(), band.get(), &chord, target.get(), embellishment, &out),
              expected);
    if (expected != DmResult_SUCCESS) {
      EXPECT_EQ(out, nullptr);
      return nullptr;
    }
    return SegmentPtr(out);
  }
};

// Without an embellishment there is no measure to play, so the length is 0 and the switch to the
// target sits at time 0. The target's count of 2 is the fixture's reference plus the one held by
// the message.
TEST(DmComposeTransition, NoneHoldsOnlyTheSwitch) {
  Inputs in;
  SegmentPtr t = in.compose(DmEmbellishment_NONE);
  EXPECT_STREQ(t->info.unam, "Composed Transition");
  EXPECT_TRUE(t->downloaded);
  EXPECT_EQ(t->repeats, 1u);
  EXPECT_EQ(t->length, 0u);
  ASSERT_EQ(t->messages.length, 1u);
  EXPECT_EQ(t->messages.data[0].type, DmMessage_SEGMENT);
  EXPECT_EQ(t->messages.data[0].time, 0u);
  EXPECT_EQ(t->messages.data[0].segment.segment, in.target.get());
  EXPECT_EQ(in.target->reference_count, 2u);
}

TEST(DmComposeTransition, EmbellishmentsComposeOneMeasure) {
  struct Case {
    DmEmbellishmentType embellishment;
    uint8_t command;
    bool warns;
  };
  // Each embellishment maps to the command of the same kind, except END_AND_INTRO, which falls
  // back to END and logs a warning.
  const Case cases[] = {
      {DmEmbellishment_FILL, DmCommand_FILL, false},        {DmEmbellishment_BREAK, DmCommand_BREAK, false},
      {DmEmbellishment_INTRO, DmCommand_INTRO, false},      {DmEmbellishment_END, DmCommand_END, false},
      {DmEmbellishment_END_AND_INTRO, DmCommand_END, true}, {DmEmbellishment_GROOVE, DmCommand_GROOVE, false},
  };
  for (const Case& c : cases) {
    Inputs in;
    LogCapture log;
    SegmentPtr t = in.compose(c.embellishment);
    ASSERT_EQ(t->messages.length, 6u);
    // The order within the queue is part of the check: five messages share time 0, and the switch
    // comes last, at the end of the measure.
    const DmMessageType types[] = {DmMessage_TEMPO, DmMessage_BAND,    DmMessage_STYLE,
                                   DmMessage_CHORD, DmMessage_COMMAND, DmMessage_SEGMENT};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t->messages.data[i].type, types[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t->messages.data[i].time, 0u) << i;
    EXPECT_EQ(t->messages.data[5].time, 3072u);
    EXPECT_EQ(t->length, 3072u);
    EXPECT_EQ(t->messages.data[0].tempo.tempo, 84.0);
    EXPECT_EQ(t->messages.data[1].band.band, in.band.get());
    EXPECT_EQ(t->messages.data[2].style.style, in.style.get());
    EXPECT_STREQ(t->messages.data[3].chord.name, "Dm");
    const DmMessage_Command& command = t->messages.data[4].command;
    EXPECT_EQ(command.command, c.command) << c.embellishment;
    EXPECT_EQ(command.groove_level, 1);
    EXPECT_EQ(command.groove_range, 0);
    EXPECT_EQ(command.repeat_mode, DmPatternSelect_NO_REPEAT);
    EXPECT_EQ(
        log.has(DmLogLevel_WARN,
                "DmPerformance: Complex END_AND_INTRO transition is not yet supported. Only playing END"),
        c.warns);
  }
}

TEST(DmComposeTransition, MeasureFollowsTheStyle) {
  Inputs in;
  // An eighth is half of 768, or 384 ticks, so three of them make 1152. The switch has to move
  // along with the length.
  in.style->time_signature = DmTimeSignature{3, 8, 2};
  SegmentPtr t             = in.compose(DmEmbellishment_FILL);
  EXPECT_EQ(t->length, 1152u);
  EXPECT_EQ(t->messages.data[5].time, 1152u);
}

TEST(DmComposeTransition, ChordTimeCarriesOver) {
  Inputs in;
  // 5000 lies past the 3072 ticks of the measure. The chord's own time is kept and not set to 0,
  // and the command takes the same time.
  in.chord.time = 5000;
  SegmentPtr t  = in.compose(DmEmbellishment_FILL);
  EXPECT_EQ(t->messages.data[3].time, 5000u);
  EXPECT_EQ(t->messages.data[4].time, 5000u);

  // Played, the chord and the command lie beyond the measure and are dropped.
  PerformancePtr p = makePerformance();
  // The performance needs a reference of its own here, since the fixture gives up its own
  // separately.
  p->style         = DmStyle_retain(in.style.get());
  LogCapture log;
  DmMessage change{};
  change.segment.type    = DmMessage_SEGMENT;
  change.segment.segment = t.get();
  DmMessageQueue_add(&p->control_queue, &change, 0, DmQueueConflict_APPEND);
  // Two stereo samples are a single frame, just enough for the messages due at time 0 to be
  // handled.
  std::vector<int16_t> buffer(2);
  DmPerformance_renderPcm(p.get(), buffer.data(), buffer.size(), DmRenderOptions(DmRender_STEREO));
  // What is still queued must hold no chord, and a command found there may only be a groove, not
  // the fill that was composed.
  for (uint64_t i = 0; i < p->control_queue.queue_length; ++i) {
    const DmMessage& m = p->control_queue.queue[i]->data;
    EXPECT_NE(m.type, DmMessage_CHORD);
    if (m.type == DmMessage_COMMAND) {
      EXPECT_EQ(m.command.command, DmCommand_GROOVE);
    }
  }
  EXPECT_EQ(log.count(DmLogLevel_TRACE, "type=chord-change"), 0u);
  EXPECT_TRUE(log.has(DmLogLevel_TRACE,
                      "DmPerformance(Message): time=0 type=command-change value=0 groove=1 groove-range=0"))
      << "only the default groove plays";
}

// The segment's own repeat and its switch to the target both fall at 3072, the end of the measure.
// Just one segment message may remain there, and it must name the target; otherwise the transition
// would play again.
TEST(DmComposeTransition, SwitchWinsOverTheOwnRepeat) {
  Inputs in;
  SegmentPtr t     = in.compose(DmEmbellishment_FILL);
  PerformancePtr p = makePerformance();
  LogCapture log;
  DmPerformance_playSegment(p.get(), t.get(), DmTiming_INSTANT);
  std::vector<int16_t> buffer(2);
  DmPerformance_renderPcm(p.get(), buffer.data(), buffer.size(), DmRenderOptions(DmRender_STEREO));
  size_t segments = 0;
  for (uint64_t i = 0; i < p->control_queue.queue_length; ++i) {
    const DmMessage& m = p->control_queue.queue[i]->data;
    if (m.type != DmMessage_SEGMENT) continue;
    ++segments;
    EXPECT_EQ(m.segment.segment, in.target.get());
    EXPECT_EQ(m.time, 3072u);
  }
  EXPECT_EQ(segments, 1u);
}

TEST(DmComposeTransition, FailuresReleaseThePartialSegment) {
  // Fails the first allocation, then the second, and so on, until composing needs fewer than `n`
  // and succeeds, which ends the loop. Each round builds new inputs before the failure is armed,
  // so the failure hits the composing alone.
  for (uint64_t n = 1; n < 10; ++n) {
    Inputs in;
    int64_t before = TestHeap::liveBlocks();
    DmSegment* out = reinterpret_cast<DmSegment*>(1);
    DmResult result;
    {
      ScopedAllocationFailure failure(n);
      result = Dm_composeTransition(in.style.get(), in.band.get(), &in.chord, in.target.get(),
                                    DmEmbellishment_FILL, &out);
    }
    if (result == DmResult_SUCCESS) {
      DmSegment_release(out);
      break;
    }
    EXPECT_EQ(result, DmResult_MEMORY_EXHAUSTED);
    EXPECT_EQ(out, nullptr);
    // After a failure the heap must be back at the count taken before the call, and the three
    // inputs at one reference each. Messages already added to the unfinished segment had retained
    // some of them.
    EXPECT_EQ(TestHeap::liveBlocks(), before) << n;
    EXPECT_EQ(in.style->reference_count, 1u) << n;
    EXPECT_EQ(in.band->reference_count, 1u) << n;
    EXPECT_EQ(in.target->reference_count, 1u) << n;
  }
}

}  // namespace
