// Pattern playback: choosing a pattern for a command and generating its notes and curves.
#include "performance.h"

#include "util/musictime.h"
#include "util/numeric.h"
#include "util/text.h"

#include <cmath>

namespace {

// The embellishment bits a command matches (pattern bits: FILL 1, BREAK 2, INTRO 4, END 8).
uint16_t commandFlags(uint32_t command) {
  uint16_t flags = 0;
  if (command & 1u) flags |= 1;
  if (command & 2u) flags |= 2;
  if (command & 3u) flags |= 4;
  if (command & 4u) flags |= 8;
  return flags;
}

// Both groove limits are inclusive. The embellishment must equal the flags or share a bit with
// them, so flags of 0 match plain patterns alone. Plain patterns of a single measure are left out.
bool eligible(const DmPattern& pattern, uint32_t groove, uint16_t flags) {
  if (groove < pattern.groove_bottom || groove > pattern.groove_top) return false;
  if (pattern.embellishment != flags && (pattern.embellishment & flags) == 0) return false;
  if (pattern.embellishment == 0 && pattern.length_measures == 1) return false;
  // A pattern without measures would queue its successor at its own start, forever.
  return pattern.length_measures != 0;
}

// The flag lives in the style, so the warning comes once per style however often a pattern is
// chosen.
void warnEmptyPatterns(DmStyle* style) {
  if (style->empty_pattern_warned) return;
  for (uint64_t i = 0; i < style->patterns.length; ++i) {
    if (style->patterns.data[i].length_measures == 0) {
      Dm_report(DmLogLevel_WARN,
                "DmPerformance: Style '%s' has patterns of 0 measures; they are never played",
                DmInt_text(style->info.unam));
      style->empty_pattern_warned = true;
      return;
    }
  }
}

// Curve durations and note counts come from style files, and a broken style may make patterns
// a tick long. What one pattern generates is therefore bounded: at most 65,536 messages, and no
// more than 1024 plus 8 a tick of the pattern's length; curves are sampled up to the pattern's end
// (a following pattern clears what lies beyond it) and for at most 65,536 steps. The queue grows
// in small steps, so without the bounds a single curve could keep the audio thread busy for
// minutes. The bounds hold while DmPattern_generateMessages runs on this thread.
constexpr uint32_t kMaxCurveSteps      = 65536;
constexpr uint64_t kMaxPatternMessages = 65536;

// The defaults apply when a note or curve generator is called outside DmPattern_generateMessages:
// the message cap stays, but curves have no end tick.
struct GenerationBounds {
  uint64_t messageLimit = kMaxPatternMessages;
  uint64_t endTick      = UINT64_MAX;
};
// Carries the bounds to the generators without a parameter, separately for each thread.
thread_local GenerationBounds tBounds;

class ScopedBounds {
 public:
  ScopedBounds(const DmPattern* pattern, const DmStyle* style, uint32_t time, const DmMessageQueue* out)
      : saved_(tBounds) {
    // The same fallback gives the pattern's length in ticks: the style's time signature if there
    // is a style, else the pattern's own.
    DmTimeSignature signature = style != nullptr ? style->time_signature : pattern->time_signature;
    uint64_t ticks            = uint64_t(Dm_getMeasureLength(signature)) * pattern->length_measures;
    // Messages already in the queue are added because the limit is checked against its total
    // length. With an empty queue, 1,000 ticks allow 1024 + 8000 = 9024 messages; from 8,064 ticks
    // on, the fixed cap decides.
    uint64_t limit            = out->queue_length + 1024 + 8 * ticks;
    tBounds.messageLimit      = limit < kMaxPatternMessages ? limit : kMaxPatternMessages;
    tBounds.endTick           = uint64_t(time) + ticks;
  }
  // Restores the bounds on every way out, early error returns included.
  ~ScopedBounds() { tBounds = saved_; }
  ScopedBounds(const ScopedBounds&)            = delete;
  ScopedBounds& operator=(const ScopedBounds&) = delete;

 private:
  GenerationBounds saved_;
};

DmResult queue(DmMessageQueue* out, const DmMessage& message, uint32_t time) {
  if (out->queue_length >= tBounds.messageLimit) {
    Dm_report(DmLogLevel_WARN, "DmPerformance: Pattern generates more than %d messages; the rest is dropped",
              int(tBounds.messageLimit));
    // An error rather than a silent skip: the generators return at their first failure, so the
    // remaining notes, curves and parts are not tried and the warning is not repeated for them.
    return DmResult_MEMORY_EXHAUSTED;
  }
  // APPEND skips the conflict search, which would otherwise treat notes less than 10 ticks apart
  // as duplicates.
  return DmMessageQueue_add(out, &message, time, DmQueueConflict_APPEND);
}

// Steps of 5 ticks from `time`, bounded as above.
uint32_t curveSteps(const DmCurve* curve, uint32_t time) {
  uint64_t steps = curve->duration / 5;
  if (tBounds.endTick != UINT64_MAX) {
    // Adding 4 rounds up, so a pattern end 12 ticks away allows 3 steps, at 0, 5 and 10. A curve
    // that starts at or after the end gets none.
    uint64_t within = tBounds.endTick > time ? (tBounds.endTick - time + 4) / 5 : 0;
    if (within < steps) steps = within;
  }
  return uint32_t(steps < kMaxCurveSteps ? steps : kMaxCurveSteps);
}

// Command bytes come from segment files as they are, so the choice works on the raw value.
DmPattern* randomPatternForCommand(DmStyle* style, uint32_t groove, uint32_t command) {
  uint16_t flags = commandFlags(command);
  // Drawn before the checks, so a call uses up one random number even when it finds no pattern.
  uint32_t r     = Dm_rand();
  if (style == nullptr || style->patterns.length == 0) return nullptr;
  warnEmptyPatterns(style);
  uint64_t count = 0;
  for (uint64_t i = 0; i < style->patterns.length; ++i)
    if (eligible(style->patterns.data[i], groove, flags)) ++count;
  if (count == 0) return nullptr;
  // Picks a position among the eligible patterns, which the second pass counts down to. With r =
  // 17, ten patterns and three eligible, 17 % 10 = 7 and 7 % 3 = 1, the second eligible one.
  uint64_t index = (r % style->patterns.length) % count;
  for (uint64_t i = 0; i < style->patterns.length; ++i) {
    if (!eligible(style->patterns.data[i], groove, flags)) continue;
    if (index == 0) return &style->patterns.data[i];
    --index;
  }
  return nullptr;
}

}  // namespace

extern "C" DmPattern* DmStyle_getRandomPattern(DmStyle* style, uint32_t groove, DmCommandType command) {
  return randomPatternForCommand(style, groove, uint32_t(command));
}

// Updates the groove first, because the pattern choice below reads it from the performance.
// Commands other than GROOVE leave the groove alone and choose with the current one.
extern "C" void DmPerformance_handleCommandMessage(DmPerformance* p, DmMessage_Command* message) {
  if (p == nullptr || message == nullptr) return;
  if (message->command == DmCommand_GROOVE) {
    p->groove       = message->groove_level;
    p->groove_range = message->groove_range;
    // The random offset can push the level out of range, so the sum is clamped to 0 to 100 before
    // it is narrowed to a byte.
    if (message->groove_range != 0)
      p->groove =
          uint8_t(clamp_s32(int32_t(message->groove_level) + Dm_randRange(message->groove_range), 0, 100));
  }
  // The warning does not end the handling; a pattern is still chosen from the command's bits.
  if (message->command == DmCommand_END_AND_INTRO)
    Dm_report(DmLogLevel_WARN, "DmPerformance: Command message with command %d not implemented",
              int(message->command));
  DmPattern* pattern = randomPatternForCommand(p->style, p->groove, message->command);
  if (pattern == nullptr) {
    Dm_report(DmLogLevel_INFO, "DmPerformance: No suitable pattern found. Silence ensues ...");
    // Leaves before DmPerformance_playPattern, so the messages already queued stay, and no
    // follow-up command is added here. The next choice waits for another command message.
    return;
  }
  DmPerformance_playPattern(p, pattern);
}

// Replaces what is playing with the pattern and queues a command at its end. That command makes
// DmPerformance_handleCommandMessage choose again, which keeps the music going without outside
// help.
extern "C" DmResult DmPerformance_playPattern(DmPerformance* p, DmPattern* pattern) {
  if (p == nullptr || pattern == nullptr) return DmResult_INVALID_ARGUMENT;
  uint32_t measure = Dm_getMeasureLength(p->time_signature);
  Dm_report(DmLogLevel_INFO, "DmPerformance: Playing pattern '%s' (measure %d, length %d)",
            DmInt_text(pattern->info.unam), int(p->time / measure + 1), int(pattern->length_measures));
  // Clearing also throws away the pending note-offs of the previous pattern, so the notes they
  // would have ended must be stopped directly at the synth. Both steps come before the new
  // messages are generated into the same queue.
  DmMessageQueue_clear(&p->music_queue);
  DmSynth_sendNoteOffEverything(&p->synth);
  DmSynth_reset(&p->synth);
  DmResult result =
      DmPattern_generateMessages(pattern, p->style, &p->chord, p->time, p->variation, &p->music_queue);
  if (result != DmResult_SUCCESS) return result;

  DmMessage next{};
  next.command.type         = DmMessage_COMMAND;
  next.command.command      = DmCommand_GROOVE;
  next.command.groove_level = p->groove;
  next.command.groove_range = p->groove_range;
  // Computed in 64 bits, since the sum may pass the 32-bit tick range; it is then held at the last
  // tick instead of wrapping to an early one.
  uint64_t at               = uint64_t(p->time) + uint64_t(measure) * pattern->length_measures;
  // KEEP lets a command already queued within 9 ticks of the pattern's end win over this automatic
  // one.
  result = DmMessageQueue_add(&p->control_queue, &next, at > UINT32_MAX ? UINT32_MAX : uint32_t(at),
                              DmQueueConflict_KEEP);
  // The counter is the seq of the next pattern, which moves sequential parts on to their next
  // variation.
  if (result == DmResult_SUCCESS) p->variation += 1;
  return result;
}

// For each part reference, picks one variation and one subchord, then generates the part's notes
// and curves. A reference that resolves to no part is skipped, while a failed generator ends the
// call and leaves the messages queued so far in place.
extern "C" DmResult DmPattern_generateMessages(DmPattern* pattern, DmStyle* style, DmMessage_Chord* chord,
                                               uint32_t time, uint32_t seq, DmMessageQueue* out) {
  if (pattern == nullptr || chord == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  ScopedBounds bounds(pattern, style, time, out);
  int64_t locks[256];
  // -1 marks a lock without a number yet; the 64-bit type keeps it apart from every 32-bit draw.
  // The lock id is a byte, so 256 entries cover all of its values.
  for (int64_t& lock : locks) lock = -1;

  for (uint64_t i = 0; i < pattern->parts.length; ++i) {
    DmPartReference* reference = &pattern->parts.data[i];
    DmPart* part               = DmStyle_findPart(style, reference);
    if (part == nullptr) {
      Dm_report(DmLogLevel_WARN, "DmPerformance: Part reference could not be resolved!");
      continue;
    }
    uint8_t lockId = reference->variation_lock_id;
    uint32_t v     = 0;
    // Parts with the same nonzero lock id reuse the first one's number and so vary together. Id 0
    // means unlocked, and its stored number is never taken up here.
    if (lockId != 0 && locks[lockId] != -1) {
      v = uint32_t(locks[lockId]);
    } else {
      switch (reference->random_variation) {
        case DmVariation_SEQUENTIAL:
        case DmVariation_RANDOM_START:
          v             = seq;
          locks[lockId] = v;
          break;
        case DmVariation_RANDOM:
        case DmVariation_NO_REPEAT:
          v             = Dm_rand();
          locks[lockId] = v;
          break;
        default:
          v = uint32_t(uint64_t(locks[lockId]));
          break;
      }
    }
    uint32_t valid = DmPart_getValidVariationCount(part);
    if (valid == 0) continue;  // nothing could be played of it
    // Reduces the number to one variation bit: 7 with three valid variations gives 7 % 3 = 1, bit
    // value 2. Locked parts with different counts can differ, as 7 % 4 = 3 selects bit value 8.
    uint32_t bit = 1u << (v % valid);

    // The first subchord serves when none claims the part's level.
    DmSubChord subchord = chord->subchords[0];
    uint32_t subchords =
        chord->subchord_count < DmInt_MAX_SUBCHORDS ? chord->subchord_count : DmInt_MAX_SUBCHORDS;
    for (uint32_t s = 0; s < subchords; ++s) {
      // The first subchord whose levels mask has the part's bit wins; level 2 needs the mask value
      // 4. The test against 32 comes first because a shift by the full width or more is undefined.
      if (reference->subchord_level < 32 && (chord->subchords[s].levels >> reference->subchord_level) & 1u) {
        subchord = chord->subchords[s];
        break;
      }
    }
    uint32_t channel = reference->logical_part_id;
    DmResult result  = DmPattern_generateNoteMessages(part, subchord, time, bit, channel, out);
    if (result == DmResult_SUCCESS) result = DmPattern_generateCurveMessages(part, time, bit, channel, out);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

extern "C" DmResult DmPattern_generateNoteMessages(DmPart* part, DmSubChord subchord, uint32_t time,
                                                   uint32_t variation, uint32_t channel,
                                                   DmMessageQueue* out) {
  if (part == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  for (uint32_t i = 0; part->notes != nullptr && i < part->note_count; ++i) {
    const DmNote& note = part->notes[i];
    // A note may belong to several variations, one bit for each; it plays if the chosen bit is
    // among them.
    if ((note.variation & variation) == 0) continue;
    // A note without a mode of its own takes the part's. In FIXED mode the music value already is
    // the key, so the chord plays no role.
    DmPlayModeFlags mode =
        note.play_mode_flags == DmPlayMode_NONE ? part->play_mode_flags : note.play_mode_flags;
    int key = note.music_value;
    if (mode != DmPlayMode_FIXED) {
      key = DmPerformance_musicValueToMidi(subchord, mode, note.music_value);
      if (key < 0) {
        Dm_report(DmLogLevel_WARN, "DmPerformance: Unable to convert music value %d to MIDI",
                  int(note.music_value));
        // One note that cannot be converted is left out and the rest of the part still plays.
        continue;
      }
    }
    uint32_t offset = Dm_getTimeOffset(note.grid_start, note.time_offset, part->time_signature);
    if (note.time_range != 0) offset += uint32_t(Dm_randRange(int32_t(note.time_range)));
    if (note.duration_range != 0) offset += uint32_t(Dm_randRange(int32_t(note.duration_range)));
    if (note.velocity_range != 0) offset += uint32_t(Dm_randRange(note.velocity_range));

    DmMessage message{};
    message.note.type     = DmMessage_NOTE;
    message.note.on       = true;
    message.note.note     = uint8_t(key);
    message.note.velocity = note.velocity;
    message.note.channel  = channel;
    DmResult result       = queue(out, message, time + offset);
    if (result != DmResult_SUCCESS) return result;
    // The queue holds its own copy, so the same message can be changed and sent again as the
    // note-off.
    message.note.on = false;
    result          = queue(out, message, time + offset + note.duration);
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

extern "C" DmResult DmPattern_generateCurveMessages(DmPart* part, uint32_t time, uint32_t variation,
                                                    uint32_t channel, DmMessageQueue* out) {
  if (part == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  for (uint32_t i = 0; part->curves != nullptr && i < part->curve_count; ++i) {
    DmCurve* curve = &part->curves[i];
    if ((curve->variation & variation) == 0) continue;
    uint32_t start  = time + Dm_getTimeOffset(curve->grid_start, curve->time_offset, part->time_signature);
    DmResult result = DmResult_SUCCESS;
    switch (curve->event_type) {
      case DmCurveType_PITCH_BEND:
        result = DmPattern_generatePitchBendCurve(curve, start, channel, out);
        break;
      case DmCurveType_CONTROL_CHANGE:
        result = DmPattern_generateControlChangeCurve(curve, start, channel, out);
        break;
      // Unsupported curves leave the result at success, so the part's other curves are still
      // generated.
      case DmCurveType_MONO_AFTERTOUCH:
      case DmCurveType_POLY_AFTERTOUCH:
        Dm_report(DmLogLevel_WARN, "DmPerformance: Curve type %d not implemented (midi channel pressure)",
                  int(curve->event_type));
        break;
      default:
        break;
    }
    if (result != DmResult_SUCCESS) return result;
  }
  return DmResult_SUCCESS;
}

extern "C" DmResult DmPattern_generatePitchBendCurve(DmCurve* curve, uint32_t time, uint32_t channel,
                                                     DmMessageQueue* out) {
  if (curve == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  if (curve->duration <= 4) return DmResult_SUCCESS;
  uint32_t steps = curveSteps(curve, time);
  // Starting from start_value means nothing is sent until the bend moves. A linear curve from 0 to
  // 100 over 20 ticks has four samples: 0 is skipped, then 25, 50 and 75 go out at ticks 5, 10 and
  // 15.
  int previous   = curve->start_value;
  for (uint32_t k = 0; k < steps; ++k) {
    float phase = float(5 * k) / float(curve->duration);
    int value   = int(DmCurve_lerp(curve, phase));
    if (value != previous) {
      DmMessage message{};
      message.pitch_bend.type        = DmMessage_PITCH_BEND;
      message.pitch_bend.channel     = channel;
      message.pitch_bend.value       = value;
      message.pitch_bend.reset       = (curve->flags & DmCurveFlags_RESET) != 0;
      message.pitch_bend.reset_value = value;
      DmResult result                = queue(out, message, time + 5 * k);
      if (result != DmResult_SUCCESS) return result;
    }
    previous = value;
  }
  return DmResult_SUCCESS;
}

extern "C" DmResult DmPattern_generateControlChangeCurve(DmCurve* curve, uint32_t time, uint32_t channel,
                                                         DmMessageQueue* out) {
  if (curve == nullptr || out == nullptr) return DmResult_INVALID_ARGUMENT;
  // Such a curve is skipped with success, so it does not stop the rest of the pattern.
  if (curve->start_value < 0 || curve->start_value > 127 || curve->end_value < 0 || curve->end_value > 127) {
    Dm_report(DmLogLevel_DEBUG, "DmPerformance: Curve is out-of-range");
    return DmResult_SUCCESS;
  }
  if (curve->duration <= 4) return DmResult_SUCCESS;
  uint32_t steps = curveSteps(curve, time);
  // One below the start value, so a curve that begins at start_value sends its first sample: with
  // 64, previous is 63 and the sample is 64 / 127. Later samples go out when the scaled value
  // changes.
  float previous = float(curve->start_value) - 1.0f;
  for (uint32_t k = 0; k < steps; ++k) {
    float phase = float(5 * k) / float(curve->duration);
    float value = DmCurve_lerp(curve, phase) / 127.0f;
    if (value != previous) {
      DmMessage message{};
      message.control.type        = DmMessage_CONTROL;
      message.control.control     = curve->cc_data;
      message.control.value       = value;
      message.control.channel     = channel;
      message.control.reset       = (curve->flags & DmCurveFlags_RESET) != 0;
      message.control.reset_value = float(curve->reset_value) / 127.0f;
      DmResult result             = queue(out, message, time + 5 * k);
      if (result != DmResult_SUCCESS) return result;
    }
    previous = value;
  }
  return DmResult_SUCCESS;
}

// Maps a phase from 0 to 1 to a value between start and end. Halfway from 0 to 100, LINEAR and
// SINE give 50, EXP gives 6.25 and LOG about 70.7. INSTANT gives the end value even at phase 0,
// and an unknown shape stays at the start value.
extern "C" float DmCurve_lerp(DmCurve* curve, float phase) {
  float s = curve->start_value;
  float e = curve->end_value;
  switch (curve->curve_shape) {
    case DmCurveShape_LINEAR:
      return lerp(phase, s, e);
    case DmCurveShape_INSTANT:
      return e;
    case DmCurveShape_EXP:
      return lerp(float(std::pow(double(phase), 4.0)), s, e);
    case DmCurveShape_LOG:
      return lerp(std::sqrt(phase), s, e);
    case DmCurveShape_SINE:
      return lerp((std::sin((phase - 0.5f) * 3.1415927f) + 1.0f) * 0.5f, s, e);
    default:
      return s;
  }
}
