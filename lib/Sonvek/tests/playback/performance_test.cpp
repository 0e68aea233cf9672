// The performance: render timing, segment scheduling, message effects and segment changes.
#include "playbacktesting.h"

#include <sonvek/tsf/state.h>
#include <sonvek_kit/signal.h>

#include <gtest/gtest.h>

#include <sonvek/util/musictime.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace playtest;

const DmRenderOptions kStereo16 = DmRenderOptions(DmRender_STEREO);
// Combining two plain enumerators with | yields an integer in C++, so the result is cast back to
// the options type.
const DmRenderOptions kStereoF  = DmRenderOptions(DmRender_STEREO | DmRender_FLOAT);

// The type field says which variant of the message is in use, so it is set together with that
// variant's fields. Time stays 0 here: a queue takes its own time argument, while tests that put
// notes into a segment write the time into the list afterwards.
DmMessage note(bool on, uint8_t key, uint32_t channel = 0, uint8_t velocity = 100) {
  DmMessage m{};
  m.note.type     = DmMessage_NOTE;
  m.note.on       = on;
  m.note.note     = key;
  m.note.velocity = velocity;
  m.note.channel  = channel;
  return m;
}

// The time matters only when the message goes into a segment's list. A queued message gets the
// time passed to DmMessageQueue_add instead.
DmMessage tempo(double bpm, uint32_t time = 0) {
  DmMessage m{};
  m.tempo.type  = DmMessage_TEMPO;
  m.tempo.time  = time;
  m.tempo.tempo = bpm;
  return m;
}

DmMessage control(uint8_t number, float value) {
  DmMessage m{};
  m.control.type    = DmMessage_CONTROL;
  m.control.control = number;
  m.control.value   = value;
  return m;
}

// A downloaded segment built in memory; the list takes each message's reference.
SegmentPtr makeSegment(uint32_t length, uint32_t repeats, std::vector<DmMessage> messages,
                       const char* name = "Made") {
  DmSegment* s = nullptr;
  EXPECT_EQ(DmSegment_create(&s), DmResult_SUCCESS);
  s->length     = length;
  s->repeats    = repeats;
  s->downloaded = true;
  // The segment keeps this pointer rather than a copy, so the name has to outlive the segment. The
  // callers pass string literals, which do.
  s->info.unam  = const_cast<char*>(name);
  for (const DmMessage& m : messages) EXPECT_EQ(DmMessageList_add(&s->messages, m), DmResult_SUCCESS);
  return SegmentPtr(s);
}

// The count is in values, not frames: with kStereo16 two values make one frame, so it must be
// even. 1000 values are 500 frames, about 11 ms at 44100 Hz.
std::vector<int16_t> render(DmPerformance* p, size_t count) {
  std::vector<int16_t> out(count);
  EXPECT_EQ(DmPerformance_renderPcm(p, out.data(), count, kStereo16), DmResult_SUCCESS);
  return out;
}

// Copies the pending messages out without removing them. The copies take no references, so
// pointers inside them are good only while the queue or the test still holds the object.
std::vector<DmMessage> queued(DmMessageQueue* q) {
  std::vector<DmMessage> out;
  for (uint64_t i = 0; i < q->queue_length; ++i) out.push_back(q->queue[i]->data);
  // Sorting by time and then type makes the result independent of how the queue arranges its
  // entries. Messages equal in both have no defined order among themselves.
  std::sort(out.begin(), out.end(), [](const DmMessage& a, const DmMessage& b) {
    return a.time != b.time ? a.time < b.time : a.type < b.type;
  });
  return out;
}

TEST(DmPerformanceCreate, StartsStoppedWithDefaults) {
  // A sample rate of 0 asks for the default, which the check below expects to be 44100.
  PerformancePtr p = makePerformance(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->sample_rate, 44100u);
  EXPECT_EQ(p->tempo, 100.0);
  EXPECT_EQ(p->groove, 1);
  EXPECT_EQ(p->time_signature.beats_per_measure, 4);
  EXPECT_EQ(p->time_signature.beat, 4);
  EXPECT_EQ(p->time_signature.grids_per_beat, 2);
  EXPECT_EQ(p->segment, nullptr);
  EXPECT_EQ(DmPerformance_create(nullptr, 0), DmResult_INVALID_ARGUMENT);
  // Null is accepted by the next three calls: retain hands it back, while release and setVolume
  // only have to return.
  EXPECT_EQ(DmPerformance_retain(nullptr), nullptr);
  DmPerformance_release(nullptr);
  DmPerformance_setVolume(nullptr, 1.0f);
}

TEST(DmPerformanceCreate, AllocationFailuresUndoEverything) {
  // Each round makes a later allocation fail, so every step of the creation gets its turn. The
  // first round that succeeds has gone past the last allocation, and the loop ends there.
  for (uint64_t n = 1; n < 10; ++n) {
    int64_t before   = TestHeap::liveBlocks();
    // The pointer starts as a non-null dummy, so the null check after a failure proves that the
    // call itself cleared it.
    DmPerformance* p = reinterpret_cast<DmPerformance*>(1);
    DmResult result;
    {
      // The failure is limited to this inner block, so the release and the checks that follow run
      // with a working heap.
      ScopedAllocationFailure failure(n);
      result = DmPerformance_create(&p, 44100);
    }
    if (result == DmResult_SUCCESS) {
      DmPerformance_release(p);
      EXPECT_EQ(TestHeap::liveBlocks(), before);
      break;
    }
    EXPECT_EQ(result, DmResult_MEMORY_EXHAUSTED) << n;
    EXPECT_EQ(p, nullptr) << n;
    EXPECT_EQ(TestHeap::liveBlocks(), before) << n;
  }
}

TEST(DmPerformanceRender, ArgumentChecks) {
  PerformancePtr p = makePerformance();
  int16_t buffer[8];
  EXPECT_EQ(DmPerformance_renderPcm(p.get(), buffer, 0, kStereo16), DmResult_SUCCESS);
  // Five values would end in half a stereo frame, so the call is refused instead of rounding the
  // count.
  EXPECT_EQ(DmPerformance_renderPcm(p.get(), buffer, 5, kStereo16), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmPerformance_renderPcm(p.get(), buffer, 5, DmRender_SHORT), DmResult_SUCCESS)
      << "mono takes odd counts";
  EXPECT_EQ(DmPerformance_renderPcm(nullptr, buffer, 4, kStereo16), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmPerformance_renderPcm(p.get(), nullptr, 4, kStereo16), DmResult_INVALID_ARGUMENT);
}

TEST(DmPerformanceRender, MessageIsAppliedInTheCallThatReachesIt) {
  PerformancePtr p = makePerformance();
  DmMessage n      = note(true, 60);
  ASSERT_EQ(DmMessageQueue_add(&p->music_queue, &n, 768, DmQueueConflict_APPEND), DmResult_SUCCESS);
  LogCapture log;
  // The note at tick 768 is due after 0.6 s: tempo 100 gives 100 / 60 * 768 = 1280 ticks per
  // second. That is 26460 frames or 52920 stereo values, so these first 1000 must not trigger it.
  render(p.get(), 1000);
  EXPECT_EQ(log.count(DmLogLevel_TRACE, "type=note-on"), 0u);
  EXPECT_EQ(p->time, 14u) << "1000 values at tempo 100 are 14.51 ticks; the fraction waits for the next call";
  EXPECT_NEAR(p->time_fraction, 0.512, 0.001);
  // 1000 + 51920 = 52920 values, exactly the distance to tick 768. The note is applied only if the
  // fraction left by the first call was carried into this one.
  render(p.get(), 51920);
  EXPECT_TRUE(log.has(DmLogLevel_TRACE,
                      "DmPerformance(Message): time=768 type=note-on channel=0 value=60 velocity=100"));
}

TEST(DmPerformanceRender, MessageJustBeyondTheBufferWaits) {
  // The two counts differ by one stereo frame around the 52920 values that make up 768 ticks. One
  // frame short leaves the note in the queue; the exact count applies and removes it.
  for (size_t count : {52918u, 52920u}) {
    PerformancePtr p = makePerformance();
    DmMessage n      = note(true, 60);
    DmMessageQueue_add(&p->music_queue, &n, 768, DmQueueConflict_APPEND);
    LogCapture log;
    render(p.get(), count);
    EXPECT_EQ(log.count(DmLogLevel_TRACE, "type=note-on"), count == 52920u ? 1u : 0u) << count;
    EXPECT_EQ(p->music_queue.queue_length, count == 52920u ? 0u : 1u) << count;
  }
}

TEST(DmPerformanceRender, ControlQueueWinsTies) {
  PerformancePtr p = makePerformance();
  DmMessage n = note(true, 60), c = control(7, 0.5f);
  DmMessageQueue_add(&p->music_queue, &n, 100, DmQueueConflict_APPEND);
  // The control message is added after the note for the same tick, so if it comes out first, that
  // is due to its queue and not to the order of adding.
  DmMessageQueue_add(&p->control_queue, &c, 100, DmQueueConflict_APPEND);
  DmMessage earlier = note(false, 61);
  // This is added last but is due one tick sooner, which shows that time is compared before the
  // preference for the control queue counts.
  DmMessageQueue_add(&p->music_queue, &earlier, 99, DmQueueConflict_APPEND);
  LogCapture log;
  // 20000 values are 10000 frames or about 290 ticks, enough to pass all three messages in one
  // call.
  render(p.get(), 20000);
  std::vector<std::string> order;
  for (const auto& line : log.lines())
    if (line.first == DmLogLevel_TRACE) order.push_back(line.second);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], "DmPerformance(Message): time=99 type=note-off channel=0 value=61 velocity=100");
  EXPECT_NE(order[1].find("type=control-change"), std::string::npos) << order[1];
  EXPECT_NE(order[2].find("time=100 type=note-on"), std::string::npos) << order[2];
}

TEST(DmPerformancePlay, NotDownloadedSegmentIsRefused) {
  PerformancePtr p = makePerformance();
  SegmentPtr s     = makeSegment(3072, 0, {});
  // makeSegment marks its segments as downloaded, so the flag has to be cleared to reach the
  // refusal.
  s->downloaded    = false;
  LogCapture log;
  EXPECT_EQ(DmPerformance_playSegment(p.get(), s.get(), DmTiming_INSTANT), DmResult_INVALID_ARGUMENT);
  EXPECT_TRUE(log.has(DmLogLevel_ERROR, "DmPerformance: You must download the segment before playing it"));
  EXPECT_EQ(p->control_queue.queue_length, 0u);
  EXPECT_EQ(DmPerformance_playSegment(nullptr, s.get(), DmTiming_INSTANT), DmResult_INVALID_ARGUMENT);
  // A transition needs a target. Null is an error here, whereas playSegment takes a null segment
  // as a request to stop.
  EXPECT_EQ(DmPerformance_playTransition(p.get(), nullptr, DmEmbellishment_FILL, DmTiming_INSTANT),
            DmResult_INVALID_ARGUMENT);
}

TEST(DmPerformancePlay, StartTimesFollowTheBoundaries) {
  struct Case {
    DmTiming timing;
    uint32_t time, segmentStart, expected;
  };
  // Boundaries count from the segment start: 3072 ticks per measure, 768 per beat and 384 per grid
  // in 4/4 with two grids per beat. Time 1000 on the grid gives 3 * 384 = 1152, and time 600 with
  // a start of 500 gives 500 + 3072 = 3572. Exactly on a boundary the next one is taken, so 3072
  // becomes 6144, except at the segment start itself, which is used at once.
  const Case cases[] = {
      {DmTiming_MEASURE, 1000, 0, 3072}, {DmTiming_MEASURE, 3072, 0, 6144},
      {DmTiming_MEASURE, 0, 0, 0},       {DmTiming_BEAT, 1000, 0, 1536},
      {DmTiming_BEAT, 768, 0, 1536},     {DmTiming_GRID, 1000, 0, 1152},
      {DmTiming_GRID, 0, 0, 0},          {DmTiming_INSTANT, 1000, 0, 1000},
      {DmTiming_MEASURE, 500, 500, 500}, {DmTiming_MEASURE, 600, 500, 3572},
  };
  for (const Case& c : cases) {
    PerformancePtr p = makePerformance();
    SegmentPtr s     = makeSegment(3072, 0, {});
    p->time          = c.time;
    p->segment_start = c.segmentStart;
    ASSERT_EQ(DmPerformance_playSegment(p.get(), s.get(), c.timing), DmResult_SUCCESS);
    auto q = queued(&p->control_queue);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].type, DmMessage_SEGMENT);
    EXPECT_EQ(q[0].time, c.expected) << "timing " << c.timing << " at " << c.time;
    EXPECT_EQ(q[0].segment.segment, s.get());
  }
}

TEST(DmPerformancePlay, SecondRequestForOneBoundaryWins) {
  PerformancePtr p = makePerformance();
  SegmentPtr a = makeSegment(3072, 0, {}, "A"), b = makeSegment(3072, 0, {}, "B");
  // At tick 1000 both requests round up to the same measure line, 3072, so they compete for one
  // slot in the queue.
  p->time = 1000;
  DmPerformance_playSegment(p.get(), a.get(), DmTiming_MEASURE);
  DmPerformance_playSegment(p.get(), b.get(), DmTiming_MEASURE);
  auto q = queued(&p->control_queue);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].segment.segment, b.get());
  EXPECT_EQ(a->reference_count, 1u) << "the replaced request gave its reference back";
}

TEST(DmPerformanceMessages, EffectsAndTraces) {
  DlsPtr dls = parseCollection(sineCollection({SineInstrument{}}, {SineWave{}}));
  InstrumentSpec piano;
  piano.flags              = DmInstrument_VALID_PATCH;
  Bytes form               = bandForm({piano}, u"Band B");
  BandPtr band             = parseBand(form);
  // The band gets a reference of its own, since the dls handle gives up its own reference
  // separately at the end of the test.
  band->instruments[0].dls = DmDls_retain(dls.get());
  DmStyle* style           = nullptr;
  DmStyle_create(&style);
  StylePtr stylePtr(style);
  style->info.unam      = const_cast<char*>("Style S");
  style->time_signature = DmTimeSignature{3, 4, 4};

  DmMessage styleMessage{};
  styleMessage.style.type  = DmMessage_STYLE;
  styleMessage.style.style = style;
  DmMessage bandMessage{};
  bandMessage.band.type = DmMessage_BAND;
  bandMessage.band.band = band.get();
  DmMessage chord{};
  chord.chord.type = DmMessage_CHORD;
  std::strcpy(chord.chord.name, "Cmaj");
  chord.chord.subchord_count = 1;
  DmMessage command{};
  command.command.type         = DmMessage_COMMAND;
  command.command.command      = DmCommand_GROOVE;
  command.command.groove_level = 33;
  DmMessage bend{};
  bend.pitch_bend.type        = DmMessage_PITCH_BEND;
  bend.pitch_bend.value       = 9000;
  // Value and reset value differ on purpose, here and in the control change below. The checks can
  // then tell the live setting in the kit (9000) from the one stored in the channel for a later
  // reset (100).
  bend.pitch_bend.reset       = true;
  bend.pitch_bend.reset_value = 100;
  DmMessage cc                = control(10, 0.25f);
  cc.control.reset            = true;
  cc.control.reset_value      = 0.75f;
  DmMessage unknown{};
  // A type number without a handler, to see that it is reported as an error and that the messages
  // after it are still applied.
  unknown.type = DmMessageType(15);

  PerformancePtr p = makePerformance();
  LogCapture log;
  // These share tick 0 with the tempo below, and APPEND keeps them all. A replacing mode could
  // drop one message in favour of another.
  for (DmMessage* m : {&styleMessage, &bandMessage, &chord, &command})
    DmMessageQueue_add(&p->control_queue, m, 0, DmQueueConflict_APPEND);
  DmMessage t = tempo(120.0);
  DmMessageQueue_add(&p->control_queue, &t, 0, DmQueueConflict_APPEND);
  DmMessageQueue_add(&p->control_queue, &unknown, 5, DmQueueConflict_APPEND);
  DmMessageQueue_add(&p->music_queue, &bend, 10, DmQueueConflict_APPEND);
  DmMessageQueue_add(&p->music_queue, &cc, 10, DmQueueConflict_APPEND);
  // 4000 values are 2000 frames. At the new tempo of 120 that is about 70 ticks, well past the
  // last messages at tick 10.
  render(p.get(), 4000);

  EXPECT_EQ(p->style, style);
  // One reference belongs to the test's handle and one to the performance. A third would mean that
  // the queue kept its own after the message was applied.
  EXPECT_EQ(style->reference_count, 2u);
  EXPECT_EQ(p->time_signature.beats_per_measure, 3);
  EXPECT_EQ(p->time_signature.grids_per_beat, 4);
  EXPECT_EQ(p->band, band.get());
  // The band has one instrument, and applying the band is what creates the channel that the later
  // pitch bend and control change act on.
  ASSERT_EQ(p->synth.channels_len, 1u);
  ASSERT_NE(p->synth.channels[0].font, nullptr);
  EXPECT_STREQ(p->chord.name, "Cmaj");
  EXPECT_EQ(p->groove, 33);
  EXPECT_EQ(p->tempo, 120.0);
  EXPECT_EQ(p->synth.channels[0].reset_pitch, 100);
  EXPECT_FLOAT_EQ(p->synth.channels[0].reset_pan, 0.75f);
  const auto& kit = p->synth.fonts.data[0].syn->state->channels[0];
  EXPECT_EQ(kit.wheel, 9000);
  EXPECT_FLOAT_EQ(kit.pan, 0.25f);

  const char* traces[] = {
      "DmPerformance(Message): time=0 type=style-change name=\"Style S\"",
      "DmPerformance(Message): time=0 type=band-change name=\"Band B\"",
      "DmPerformance(Message): time=0 type=tempo-change value=120.000000",
      "DmPerformance(Message): time=0 type=chord-change name=\"Cmaj\"",
      "DmPerformance(Message): time=0 type=command-change value=0 groove=33 groove-range=0",
      "DmPerformance(Message): time=10 type=control-change channel=0 control=10 value=0.250000",
      "DmPerformance(Message): time=10 type=pitch-bend channel=0 value=9000",
  };
  for (const char* trace : traces) EXPECT_TRUE(log.has(DmLogLevel_TRACE, trace)) << trace;
  EXPECT_TRUE(log.has(DmLogLevel_ERROR, "DmPerformance: Message type 15 not implemented"));
  // The style was created without any patterns, so the groove command finds nothing to play. That
  // is reported as information and rendering goes on.
  EXPECT_TRUE(log.has(DmLogLevel_INFO, "DmPerformance: No suitable pattern found. Silence ensues ..."));
}

TEST(DmPerformanceMessages, ControlWithoutResetStoresItsValue) {
  DlsPtr dls = parseCollection(sineCollection({SineInstrument{}}, {SineWave{}}));
  InstrumentSpec piano;
  piano.flags              = DmInstrument_VALID_PATCH;
  Bytes form               = bandForm({piano});
  BandPtr band             = parseBand(form);
  band->instruments[0].dls = DmDls_retain(dls.get());
  PerformancePtr p         = makePerformance();
  // The band goes straight to the synth, without a message, so that channel 0 exists before the
  // control change arrives.
  DmSynth_sendBandUpdate(&p->synth, band.get());
  // The reset flag stays false, so there is no separate reset value and the controller's own value
  // is the one stored.
  DmMessage cc = control(7, 0.3f);
  DmMessageQueue_add(&p->music_queue, &cc, 0, DmQueueConflict_APPEND);
  render(p.get(), 100);
  EXPECT_FLOAT_EQ(p->synth.channels[0].reset_volume, 0.3f);
}

TEST(DmPerformanceMessages, UnusableTemposAreIgnored) {
  // Zero and negative tempos would stop time or turn it back, and NaN or infinity would spoil
  // every later calculation. The value 1e12 is finite and positive, so this case needs an upper
  // limit too.
  for (double bad : {0.0, -60.0, double(NAN), double(INFINITY), 1e12}) {
    PerformancePtr p = makePerformance();
    DmMessage t      = tempo(bad);
    DmMessageQueue_add(&p->control_queue, &t, 0, DmQueueConflict_APPEND);
    LogCapture log;
    render(p.get(), 1000);
    EXPECT_EQ(p->tempo, 100.0) << bad;
    EXPECT_EQ(log.count(DmLogLevel_WARN, "DmPerformance: Ignoring tempo"), 1u) << bad;
    EXPECT_GT(p->time, 0u) << "music time keeps moving";
  }
}

// A style whose measure is a single tick (no beats per measure) at the fastest tempo: patterns
// follow each other faster than samples, yet every call returns and music time stays with the
// samples rendered.
TEST(DmPerformanceRender, PatternsShorterThanASampleStillRender) {
  DmStyle* style = nullptr;
  DmStyle_create(&style);
  StylePtr stylePtr(style);
  style->time_signature = DmTimeSignature{0, 1, 1};
  DmPart part;
  DmPart_init(&part);
  // The same id is used in the pattern's part reference below; it is what ties the pattern to this
  // part.
  part.part_id              = DmGuid{{1}};
  part.variation_choices[0] = 1;
  DmPartList_add(&style->parts, part);
  DmPattern pattern;
  DmPattern_init(&pattern);
  // The range 0 to 100 includes the groove level 50 sent by the segment's command, so this pattern
  // qualifies when one is chosen.
  pattern.groove_bottom   = 0;
  pattern.groove_top      = 100;
  pattern.length_measures = 2;
  DmPartReference reference;
  DmPartReference_init(&reference);
  reference.part_id = DmGuid{{1}};
  DmPartReferenceList_add(&pattern.parts, reference);
  DmPatternList_add(&style->patterns, pattern);

  DmMessage styleMessage{};
  styleMessage.style.type  = DmMessage_STYLE;
  // The segment's message list takes over a reference, so an extra one is made for it and stylePtr
  // keeps its own.
  styleMessage.style.style = DmStyle_retain(style);
  DmMessage command{};
  command.command.type         = DmMessage_COMMAND;
  command.command.groove_level = 50;
  SegmentPtr s                 = makeSegment(1000000, 0, {styleMessage, tempo(1000.0), command});
  PerformancePtr p             = makePerformance();
  DmPerformance_playSegment(p.get(), s.get(), DmTiming_INSTANT);
  LogCapture quiet(DmLogLevel_FATAL);
  std::vector<int16_t> mono(4096);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(DmPerformance_renderPcm(p.get(), mono.data(), mono.size(), DmRender_SHORT), DmResult_SUCCESS);
  // The render is mono, so one value is one sample and no factor of two is needed. Four calls of
  // 4096 give 16384 samples, and music time may differ from that by 2 percent.
  double ticksPerValue = Dm_getTicksPerSample(style->time_signature, 1000.0, 44100);
  EXPECT_NEAR(double(p->time), 4 * 4096 * ticksPerValue, 4 * 4096 * ticksPerValue * 0.02);
  EXPECT_GT(p->variation, 1000u);
}

// Shared state for the segment tests. The log is declared after the performance, so it starts
// capturing once the performance exists and stops before the performance is released. A failed
// ASSERT in these helpers leaves only the helper; the test itself runs on.
struct Playing {
  PerformancePtr p = makePerformance();
  LogCapture log;
  void play(DmSegment* s, DmTiming timing = DmTiming_INSTANT) {
    ASSERT_EQ(DmPerformance_playSegment(p.get(), s, timing), DmResult_SUCCESS);
  }
  // Renders up to and including the tick (values for exactly that many ticks, stereo).
  void renderTicks(uint32_t ticks) {
    // The length is worked out from the tempo and time signature in force before the call. If a
    // message changes either during the render, a different number of ticks goes by.
    uint32_t values = Dm_getSampleCountForDuration(ticks, p->time_signature, p->tempo, p->sample_rate, 2);
    values += values % 2;
    // The two extra values are one more stereo frame, which carries the render onto the tick
    // itself. So renderTicks(0) still renders one frame and applies everything due at tick 0.
    std::vector<int16_t> out(values + 2);
    ASSERT_EQ(DmPerformance_renderPcm(p.get(), out.data(), values + 2, kStereo16), DmResult_SUCCESS);
  }
};

TEST(DmPerformanceSegments, ChangeQueuesTheRangeAndReports) {
  Playing f;
  // UINT32_MAX is -1 as an unsigned number and stands for the start of the played range, not for a
  // real tick.
  DmMessage atStart = tempo(90.0, UINT32_MAX);
  SegmentPtr s =
      makeSegment(3072, 0, {tempo(110.0, 1000), atStart, note(true, 60), control(7, 1.0f)}, "Theme");
  s->messages.data[2].time = 1500;
  s->messages.data[3].time = 5000;  // beyond the length: not taken
  // The range is now 1000 to 3072, so the note at 1500 lands at 1500 - 1000 = 500 in the queue and
  // the control change at 5000 falls outside.
  s->play_start            = 1000;
  f.play(s.get());
  f.renderTicks(0);
  EXPECT_TRUE(f.log.has(DmLogLevel_INFO, "DmPerformance: Playing segment \"Theme\" (repeat 1/0)"));
  EXPECT_TRUE(
      f.log.has(DmLogLevel_TRACE, "DmPerformance(Message): time=0 type=segment-change name=\"Theme\""));
  EXPECT_EQ(f.p->segment, s.get());
  EXPECT_EQ(s->messages.data[1].time, 1000u) << "-1 is the range start";
  // Both tempos lay at the range start: the second replaced the first, and it applied at 0 with
  // the default groove command. The note waits at its tick, shifted by the range start.
  EXPECT_EQ(f.p->tempo, 90.0);
  EXPECT_TRUE(
      f.log.has(DmLogLevel_TRACE,
                "DmPerformance(Message): time=0 type=command-change value=0 groove=1 groove-range=0"));
  auto q = queued(&f.p->control_queue);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].type, DmMessage_NOTE);
  EXPECT_EQ(q[0].time, 500u);
}

TEST(DmPerformanceSegments, SegmentCommandAtItsStartKeepsPrecedence) {
  Playing f;
  DmMessage own{};
  own.command.type         = DmMessage_COMMAND;
  // A segment without a command at its start gets a default one with groove 1. The value 77
  // differs from it, so the final groove tells which of the two was kept.
  own.command.groove_level = 77;
  SegmentPtr s             = makeSegment(3072, 0, {own});
  f.play(s.get());
  f.renderTicks(0);
  // Applied already (it is due at 0): the groove shows whose command it was.
  EXPECT_EQ(f.p->groove, 77);
}

TEST(DmPerformanceSegments, RepeatsPlayFromTheLoopStart) {
  Playing f;
  // Two repeats mean three passes in all, which is why the log runs up to "repeat 3/2".
  SegmentPtr s             = makeSegment(768, 2, {note(true, 60), note(true, 62)}, "Loop");
  s->messages.data[0].time = 0;
  s->messages.data[1].time = 400;
  s->loop_start            = 300;
  f.play(s.get());
  // Three passes of at most 768 ticks plus a margin, so a fourth pass would show up in the counts
  // if one were started.
  f.renderTicks(768 * 3 + 50);
  EXPECT_TRUE(f.log.has(DmLogLevel_INFO, "DmPerformance: Playing segment \"Loop\" (repeat 1/2)"));
  EXPECT_TRUE(f.log.has(DmLogLevel_INFO, "DmPerformance: Playing segment \"Loop\" (repeat 2/2)"));
  EXPECT_TRUE(f.log.has(DmLogLevel_INFO, "DmPerformance: Playing segment \"Loop\" (repeat 3/2)"));
  EXPECT_EQ(f.log.count(DmLogLevel_INFO, "DmPerformance: Playing segment"), 3u);
  EXPECT_EQ(f.log.count(DmLogLevel_TRACE, "value=60"), 1u) << "tick 0 lies before the loop start";
  EXPECT_EQ(f.log.count(DmLogLevel_TRACE, "type=note-on channel=0 value=62"), 3u);
  // The first pass plays this note at its own tick, 400. Later passes begin at 300, so it comes
  // 400 - 300 = 100 ticks in, and the time in the trace counts from the start of the pass.
  EXPECT_TRUE(f.log.has(DmLogLevel_TRACE,
                        "DmPerformance(Message): time=100 type=note-on channel=0 value=62 velocity=100"))
      << "later passes shift by the loop start";
}

TEST(DmPerformanceSegments, ZeroLengthSegmentDoesNotRepeatForever) {
  Playing f;
  // A pass of length 0 ends where it begins. With UINT32_MAX repeats, taking them literally would
  // mean billions of segment changes without music time moving on.
  SegmentPtr s = makeSegment(0, UINT32_MAX, {}, "Empty");
  f.play(s.get());
  f.renderTicks(100);
  EXPECT_EQ(f.log.count(DmLogLevel_INFO, "DmPerformance: Playing segment"), 1u);
}

TEST(DmPerformanceSegments, NamelessSegmentReportsAnEmptyName) {
  Playing f;
  SegmentPtr s = makeSegment(100, 0, {});
  s->info.unam = nullptr;
  f.play(s.get());
  f.renderTicks(0);
  EXPECT_TRUE(f.log.has(DmLogLevel_INFO, "DmPerformance: Playing segment \"\" (repeat 1/0)"));
}

TEST(DmPerformanceSegments, ChangeAndStopClearTheQueuesAndSilence) {
  Scene scene;
  // The note lasts 3000 ticks, so after 100 ticks it is still sounding and its note off is still
  // queued. Both are needed to see what the stop clears.
  scene.notes = {NoteSpec{0, 1, 3000, 0, 69, 127}};
  buildScene(scene);
  MemoryResolver files;
  putScene(files, scene);
  // The download flag makes the loader return a segment that is ready to play; playSegment refuses
  // one that has not been downloaded.
  LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
  DmSegment* raw   = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "scene.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr s(raw);
  Playing f;
  f.play(s.get());
  f.renderTicks(100);
  ASSERT_GT(f.p->music_queue.queue_length, 0u) << "the pattern's note off is pending";
  // The kit is used again after the stop, although the performance has dropped its band by then.
  // It has to live on, because the release tail is still rendered from it.
  tsf* syn = f.p->synth.fonts.data[0].syn;
  EXPECT_GT(tsf_active_voice_count(syn), 0);

  ASSERT_EQ(DmPerformance_playSegment(f.p.get(), nullptr, DmTiming_INSTANT), DmResult_SUCCESS);
  // One second of stereo, 44100 frames.
  std::vector<float> out(44100 * 2);
  ASSERT_EQ(DmPerformance_renderPcm(f.p.get(), out.data(), out.size(), kStereoF), DmResult_SUCCESS);
  EXPECT_EQ(f.p->segment, nullptr);
  EXPECT_EQ(f.p->style, nullptr);
  EXPECT_EQ(f.p->band, nullptr);
  EXPECT_EQ(f.p->control_queue.queue_length, 0u);
  EXPECT_EQ(f.p->music_queue.queue_length, 0u);
  // Only the release tail: the second half of the second is silent.
  EXPECT_LT(peak(channelOf(out, 2, 0), 22050, 44100), 1e-4);
  EXPECT_EQ(tsf_active_voice_count(syn), 0);
}

TEST(DmPerformanceTransition, PlaysDirectlyWhenStoppedAndComposesWhenPlaying) {
  Playing f;
  SegmentPtr a = makeSegment(3072, 0, {}, "A"), b = makeSegment(3072, 0, {}, "B");
  ASSERT_EQ(DmPerformance_playTransition(f.p.get(), a.get(), DmEmbellishment_FILL, DmTiming_INSTANT),
            DmResult_SUCCESS);
  auto q = queued(&f.p->control_queue);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].segment.segment, a.get()) << "nothing playing: the target itself";
  // The segment must have started before the next request. Until its message is applied nothing
  // counts as playing, and a transition would again queue the target itself.
  f.renderTicks(10);
  b->downloaded = false;
  EXPECT_EQ(DmPerformance_playTransition(f.p.get(), b.get(), DmEmbellishment_FILL, DmTiming_INSTANT),
            DmResult_INVALID_ARGUMENT);
  b->downloaded = true;
  // The performance is about 10 ticks into the segment, so the next measure line is at 3072, where
  // the composed segment is expected.
  ASSERT_EQ(DmPerformance_playTransition(f.p.get(), b.get(), DmEmbellishment_FILL, DmTiming_MEASURE),
            DmResult_SUCCESS);
  bool found = false;
  for (const DmMessage& m : queued(&f.p->control_queue)) {
    if (m.type != DmMessage_SEGMENT) continue;
    // The queue may hold messages for the current segment as well; only a segment other than this
    // one can be the transition.
    if (m.segment.segment == a.get()) continue;
    ASSERT_NE(m.segment.segment, nullptr);
    EXPECT_STREQ(m.segment.segment->info.unam, "Composed Transition");
    EXPECT_EQ(m.time, 3072u);
    EXPECT_EQ(m.segment.segment->reference_count, 1u) << "only the queue holds the transition";
    found = true;
  }
  EXPECT_TRUE(found);
}

// Heard: the scene's pattern notes sound at their ticks and pitches.
TEST(DmPerformanceHeard, SceneNotesAtTheirTicksAndPitches) {
  Scene scene;
  // Grid 0 and grid 4 (two beats) of a part with 2 grids per beat; keys 69 and 76.
  scene.notes = {NoteSpec{0, 1, 600, 0, 69, 127}, NoteSpec{4, 1, 600, 0, 76, 127}};
  buildScene(scene);
  MemoryResolver files;
  putScene(files, scene);
  LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
  DmSegment* raw   = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "scene.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr s(raw);
  PerformancePtr p = makePerformance();
  ASSERT_EQ(DmPerformance_playSegment(p.get(), s.get(), DmTiming_INSTANT), DmResult_SUCCESS);
  // Two beats at tempo 100 are 1.2 s; render 2 s in blocks as a host would.
  std::vector<float> out;
  std::vector<float> block(2048);
  // The division rounds down to 86 blocks of 1024 frames, 88064 in all. That is just under 2 s and
  // still past the last frame measured below, 52920 + 20000.
  for (int i = 0; i < 44100 * 2 * 2 / 2048; ++i) {
    ASSERT_EQ(DmPerformance_renderPcm(p.get(), block.data(), block.size(), kStereoF), DmResult_SUCCESS);
    out.insert(out.end(), block.begin(), block.end());
  }
  std::vector<float> left = channelOf(out, 2, 0);
  size_t first            = onset(left, 0.01f);
  EXPECT_LT(first, 64u) << "the first note starts at once";
  // The second note is due at tick 1536: 1.2 s.
  size_t second = 52920;
  EXPECT_LT(peak(left, second - 2000, second - 100), 1e-3) << "the first note (600 ticks) has ended";
  // The search begins shortly before the expected frame, so that the first note is not found
  // again. onset counts from the start of the slice, so the offset is added back.
  size_t secondOnset =
      second - 100 + onset(std::vector<float>(left.begin() + second - 100, left.end()), 0.01f);
  EXPECT_NEAR(double(secondOnset), double(second), 64.0);
  // The first note lasts 600 ticks, about 20670 frames, so the window from 2000 to 20000 lies
  // within it and leaves out the attack.
  EXPECT_NEAR(zeroCrossingFrequency(left, 44100, 2000, 20000), 440.0, 1.0);
  // Key 76 is seven semitones above key 69: 440 * 2^(7/12) is about 659.3 Hz.
  EXPECT_NEAR(zeroCrossingFrequency(left, 44100, second + 2000, second + 20000),
              440.0 * std::pow(2.0, 7 / 12.0), 1.5);
}

// The host's buffer size must not change the tempo: music time keeps its fraction of a tick.
TEST(DmPerformanceHeard, OnsetsDoNotDependOnTheBufferSize) {
  Scene scene;
  scene.notes = {NoteSpec{0, 1, 100, 0, 69, 127}, NoteSpec{14, 1, 100, 0, 69, 127}};
  buildScene(scene);
  MemoryResolver files;
  putScene(files, scene);
  LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
  std::vector<size_t> onsets;
  // The smallest block is 64 frames or about 1.86 ticks. Dropping the fraction would advance only
  // one tick per block and put the second note far too late, while large blocks would hardly show
  // it.
  for (size_t blockValues : {128u, 2048u, 30000u}) {
    DmSegment* raw = nullptr;
    ASSERT_EQ(DmLoader_getSegment(loader.get(), "scene.sgt", &raw), DmResult_SUCCESS);
    SegmentPtr s(raw);
    // A new performance for each size starts again at tick 0 with no fraction left over, so the
    // onsets can be compared directly.
    PerformancePtr p = makePerformance();
    DmPerformance_playSegment(p.get(), s.get(), DmTiming_INSTANT);
    std::vector<float> out, block(blockValues);
    while (out.size() < 44100 * 2 * 5) {
      DmPerformance_renderPcm(p.get(), block.data(), block.size(), kStereoF);
      out.insert(out.end(), block.begin(), block.end());
    }
    std::vector<float> left = channelOf(out, 2, 0);
    // Grid 14 of 2 per beat: tick 5376, 4.2 s.
    size_t from = 44100 * 4;
    onsets.push_back(from + onset(std::vector<float>(left.begin() + long(from), left.end()), 0.01f));
  }
  for (size_t o : onsets) {
    EXPECT_NEAR(double(o), double(onsets[0]), 2.0) << "the same onset whatever the buffer";
    EXPECT_NEAR(double(o), 44100 * 4.2, 64.0) << "within the kit's default attack of the tick";
  }
}

// Steady rendering takes no memory, from the library's heap or the kit's.
TEST(DmPerformanceHeard, SteadyRenderingDoesNotAllocate) {
  Scene scene;
  scene.notes = {NoteSpec{0, 1, 300, 0, 69, 127}, NoteSpec{2, 1, 300, 0, 72, 127}};
  buildScene(scene);
  MemoryResolver files;
  putScene(files, scene);
  LoaderPtr loader = makeLoader(files, DmLoader_DOWNLOAD);
  DmSegment* raw   = nullptr;
  ASSERT_EQ(DmLoader_getSegment(loader.get(), "scene.sgt", &raw), DmResult_SUCCESS);
  SegmentPtr s(raw);
  PerformancePtr p = makePerformance();
  DmPerformance_playSegment(p.get(), s.get(), DmTiming_INSTANT);
  std::vector<int16_t> block(2048);
  // The first pattern and its voices settle the storage.
  for (int i = 0; i < 200; ++i) DmPerformance_renderPcm(p.get(), block.data(), block.size(), kStereo16);
  uint64_t libraryBefore = TestHeap::allocations();
  // The kit counts its allocations on a heap of its own, so the library's counter alone would not
  // show them. Both are read after the warm-up and compared after 400 more blocks, about 9.3 s of
  // music.
  uint64_t kitBefore     = p->synth.fonts.data[0].syn->state->heap.allocations;
  for (int i = 0; i < 400; ++i) DmPerformance_renderPcm(p.get(), block.data(), block.size(), kStereo16);
  EXPECT_EQ(TestHeap::allocations(), libraryBefore);
  EXPECT_EQ(p->synth.fonts.data[0].syn->state->heap.allocations, kitBefore);
}

}  // namespace
