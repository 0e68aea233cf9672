// What applying a due message does to a performance: the synthesizer events, the changes of
// segment, style, band, tempo and chord, and the pattern commands.
#include "performancemessages.h"

#include "util/text.h"

#include <cmath>

namespace {

// Beyond this, a measure lasts so few samples that pattern commands follow each other without
// rendering anything in between.
constexpr double kMaxTempo = 1000.0;

// Ends playback and returns to tick 0. Tempo, chord, groove and time signature keep their last
// values. With p->segment null, DmPerformance_playTransition plays its target directly instead of
// composing a lead-over.
void stop(DmPerformance* p) {
  if (p->segment != nullptr) DmSegment_release(p->segment);
  p->segment = nullptr;
  DmMessageQueue_clear(&p->control_queue);
  DmMessageQueue_clear(&p->music_queue);
  DmSynth_sendNoteOffEverything(&p->synth);
  DmStyle_release(p->style);
  DmBand_release(p->band);
  // Cleared because the next style or band message, or DmPerformance_release, releases these
  // pointers again.
  p->style         = nullptr;
  p->band          = nullptr;
  p->time          = 0;
  p->time_fraction = 0.0;
}

// Starts one pass of a segment: drops what is still queued, silences the synthesizer and refills
// the control queue with the segment's messages, moved so that the pass begins at tick 0. Unlike
// stop, it keeps the style and band, so a segment that sets none goes on with the former ones. On
// a repeat, `segment` is the same object as p->segment, so the caller's message must hold a
// reference of its own or the release below could free it.
void changeSegment(DmPerformance* p, DmSegment* segment, uint32_t pass) {
  if (p->segment != nullptr) DmSegment_release(p->segment);
  p->segment = nullptr;
  DmMessageQueue_clear(&p->control_queue);
  DmMessageQueue_clear(&p->music_queue);
  DmSynth_sendNoteOffEverything(&p->synth);
  Dm_report(DmLogLevel_INFO, "DmPerformance: Playing segment \"%s\" (repeat %d/%d)",
            DmInt_text(segment->info.unam), int(pass + 1), int(segment->repeats));
  p->time          = 0;
  p->time_fraction = 0.0;

  // The first pass runs from play_start to the segment's length, later ones from loop_start to
  // loop_end, where a loop_end of 0 means the length. With loop_start 1000 and loop_end 3000, a
  // message at 1500 is queued at tick 500 of a repeat, and one at 500 is left out. A message
  // exactly at the end is still included.
  uint32_t start = pass == 0 ? segment->play_start : segment->loop_start;
  uint32_t end = pass == 0 ? segment->length : (segment->loop_end == 0 ? segment->length : segment->loop_end);
  for (uint64_t i = 0; i < segment->messages.length; ++i) {
    DmMessage* message = &segment->messages.data[i];
    if (message->time == UINT32_MAX) {
      message->time = start;
    } else if (message->time < start || message->time > end) {
      continue;
    }
    // Several notes may fall on one tick, so they are appended rather than replacing each other.
    DmMessageQueue_add(&p->control_queue, message, message->time - start,
                       message->type == DmMessage_NOTE ? DmQueueConflict_APPEND : DmQueueConflict_REPLACE);
  }

  // Gives each pass a groove command at tick 0. It is added last and with KEEP, so that a command
  // the segment itself brings for that tick takes precedence.
  DmMessage command{};
  command.command.type         = DmMessage_COMMAND;
  command.command.command      = DmCommand_GROOVE;
  command.command.groove_level = 1;
  DmMessageQueue_add(&p->control_queue, &command, 0, DmQueueConflict_KEEP);

  p->segment       = DmSegment_retain(segment);
  // startTime counts grid, beat and measure boundaries from here.
  p->segment_start = p->time;

  // A segment of no length would repeat at the same tick over and over within one render call.
  if (pass < segment->repeats && segment->length > 0) {
    DmMessage repeat{};
    repeat.segment.type    = DmMessage_SEGMENT;
    repeat.segment.segment = segment;  // the queue takes its own reference
    repeat.segment.loop    = pass + 1;
    DmMessageQueue_add(&p->control_queue, &repeat, p->time + segment->length, DmQueueConflict_KEEP);
  }
}

}  // namespace

// Runs inside the render loop with the lock held, after the message has left its queue. Nothing
// called from here may take the performance's lock again. Segment changes and stops clear both
// queues and reset the position, so the caller must not rely on earlier queue contents or on
// `time` afterwards.
void DmInt_applyMessage(DmPerformance* p, DmMessage* m) {
  switch (m->type) {
    case DmMessage_NOTE: {
      DmMessage_Note& n = m->note;
      Dm_report(DmLogLevel_TRACE,
                "DmPerformance(Message): time=%d type=note-%s channel=%d value=%d velocity=%d", int(n.time),
                n.on ? "on" : "off", int(n.channel), int(n.note), int(n.velocity));
      if (n.on)
        DmSynth_sendNoteOn(&p->synth, n.channel, n.note, n.velocity);
      else
        DmSynth_sendNoteOff(&p->synth, n.channel, n.note);
      break;
    }
    case DmMessage_CONTROL: {
      DmMessage_Control& c = m->control;
      Dm_report(DmLogLevel_TRACE,
                "DmPerformance(Message): time=%d type=control-change channel=%d control=%d value=%f",
                int(c.time), int(c.channel), int(c.control), double(c.value));
      DmSynth_sendControl(&p->synth, c.channel, c.control, c.value);
      // A reset value is sent in either case: without the reset flag, the new value itself becomes
      // the one that a later reset returns to. Pitch bend differs and leaves its reset value alone
      // unless the flag is set.
      DmSynth_sendControlReset(&p->synth, c.channel, c.control, c.reset ? c.reset_value : c.value);
      break;
    }
    case DmMessage_PITCH_BEND: {
      DmMessage_PitchBend& b = m->pitch_bend;
      Dm_report(DmLogLevel_TRACE, "DmPerformance(Message): time=%d type=pitch-bend channel=%d value=%d",
                int(b.time), int(b.channel), b.value);
      DmSynth_sendPitchBend(&p->synth, b.channel, b.value);
      if (b.reset) DmSynth_sendPitchBendReset(&p->synth, b.channel, b.reset_value);
      break;
    }
    case DmMessage_SEGMENT:
      if (m->segment.segment == nullptr) {
        stop(p);
        break;
      }
      Dm_report(DmLogLevel_TRACE, "DmPerformance(Message): time=%d type=segment-change name=\"%s\"",
                int(m->time), DmInt_text(m->segment.segment->info.unam));
      // `loop` carries the pass number: 0 from DmPerformance_playSegment, higher for the repeats
      // that changeSegment queues.
      changeSegment(p, m->segment.segment, m->segment.loop);
      break;
    case DmMessage_STYLE:
      Dm_report(DmLogLevel_TRACE, "DmPerformance(Message): time=%d type=style-change name=\"%s\"",
                int(m->time), DmInt_text(m->style.style != nullptr ? m->style.style->info.unam : nullptr));
      // The new style may be the current one. Releasing first works because the message still
      // holds a reference until the caller frees it; the band below follows the same order.
      DmStyle_release(p->style);
      p->style = DmStyle_retain(m->style.style);
      // The time signature feeds both the tick rate and the boundary lengths, so new values count
      // from the next stretch rendered. Without a style the former signature stays.
      if (p->style != nullptr) p->time_signature = p->style->time_signature;
      break;
    case DmMessage_BAND:
      Dm_report(DmLogLevel_TRACE, "DmPerformance(Message): time=%d type=band-change name=\"%s\"",
                int(m->time), DmInt_text(m->band.band != nullptr ? m->band.band->info.unam : nullptr));
      DmBand_release(p->band);
      p->band = DmBand_retain(m->band.band);
      DmSynth_sendBandUpdate(&p->synth, p->band);
      break;
    case DmMessage_TEMPO:
      Dm_report(DmLogLevel_TRACE, "DmPerformance(Message): time=%d type=tempo-change value=%f", int(m->time),
                m->tempo.tempo);
      // Music time must keep moving, and at a pace that leaves samples between pattern commands.
      if (!std::isfinite(m->tempo.tempo) || m->tempo.tempo <= 0.0 || m->tempo.tempo > kMaxTempo) {
        Dm_report(DmLogLevel_WARN, "DmPerformance: Ignoring tempo %f outside 0 to %f", m->tempo.tempo,
                  kMaxTempo);
        break;
      }
      p->tempo = m->tempo.tempo;
      break;
    case DmMessage_CHORD:
      Dm_report(DmLogLevel_TRACE, "DmPerformance(Message): time=%d type=chord-change name=\"%s\"",
                int(m->time), m->chord.name);
      // Copied whole, since the message is freed after this call; DmPerformance_playTransition
      // takes its own copy from here.
      p->chord = m->chord;
      break;
    case DmMessage_COMMAND: {
      DmMessage_Command& c = m->command;
      Dm_report(DmLogLevel_TRACE,
                "DmPerformance(Message): time=%d type=command-change value=%d groove=%d groove-range=%d",
                int(c.time), int(c.command), int(c.groove_level), int(c.groove_range));
      DmPerformance_handleCommandMessage(p, &c);
      break;
    }
    default:
      // An unknown type is only logged. The message is already off its queue, so rendering goes on
      // with the next one.
      Dm_report(DmLogLevel_ERROR, "DmPerformance: Message type %d not implemented", int(m->type));
      break;
  }
}
