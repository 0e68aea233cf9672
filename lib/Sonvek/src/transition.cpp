// Composed transitions: one measure of an embellishment in the current style, then the target.
#include "performance.h"

#include "util/musictime.h"

namespace {

// The list takes over the message's reference; on failure the message is freed here.
DmResult append(DmSegment* segment, DmMessage message) {
  DmResult result = DmMessageList_add(&segment->messages, message);
  if (result != DmResult_SUCCESS) DmMessage_free(&message);
  return result;
}

// Appends tempo, band, style, chord and command in that order, stopping at the first failure.
// Messages already appended stay in the segment, so the caller must release it on an error.
DmResult composeEmbellishment(DmSegment* t, DmStyle* style, DmBand* band, DmMessage_Chord* chord,
                              DmEmbellishmentType embellishment) {
  DmMessage tempo{};
  tempo.tempo.type  = DmMessage_TEMPO;
  tempo.tempo.tempo = style != nullptr ? style->tempo : DmInt_DEFAULT_TEMPO;
  DmResult result   = append(t, tempo);
  if (result != DmResult_SUCCESS) return result;

  DmMessage bandMessage{};
  bandMessage.band.type = DmMessage_BAND;
  // The message needs a reference of its own because append takes it over, and gives it up again
  // if the list refuses the message.
  bandMessage.band.band = DmBand_retain(band);
  result                = append(t, bandMessage);
  if (result != DmResult_SUCCESS) return result;

  DmMessage styleMessage{};
  styleMessage.style.type  = DmMessage_STYLE;
  styleMessage.style.style = DmStyle_retain(style);
  result                   = append(t, styleMessage);
  if (result != DmResult_SUCCESS) return result;

  DmMessage chordMessage{};
  if (chord != nullptr) chordMessage.chord = *chord;
  // Set after the copy, which overwrites the whole chord message including its type; a null chord
  // leaves the other fields zero.
  chordMessage.chord.type = DmMessage_CHORD;
  result                  = append(t, chordMessage);
  if (result != DmResult_SUCCESS) return result;

  DmMessage command{};
  command.command.type         = DmMessage_COMMAND;
  // Taken from the chord so that both messages fall on the same time, zero when no chord was
  // given.
  command.command.time         = chordMessage.chord.time;
  command.command.groove_level = 1;
  command.command.repeat_mode  = DmPatternSelect_NO_REPEAT;
  if (embellishment == DmEmbellishment_END_AND_INTRO) {
    Dm_report(DmLogLevel_WARN,
              "DmPerformance: Complex END_AND_INTRO transition is not yet supported. Only playing END");
    command.command.command = DmCommand_END;
  } else {
    command.command.command = uint8_t(Dm_embellishmentToCommand(embellishment));
  }
  result = append(t, command);
  if (result != DmResult_SUCCESS) return result;

  DmTimeSignature signature = style != nullptr ? style->time_signature : DmTimeSignature{4, 4, 2};
  // One measure of the style, or of 4/4 without a style; the caller places the change to the
  // target at this length.
  t->length                 = Dm_getMeasureLength(signature);
  return DmResult_SUCCESS;
}

}  // namespace

// Builds a segment that ends in a change to the target. The result pointer is cleared first and
// set only at the end, so a failure leaves null there; on success the caller gets the new segment.
extern "C" DmResult Dm_composeTransition(DmStyle* style, DmBand* band, DmMessage_Chord* chord,
                                         DmSegment* target, DmEmbellishmentType embellishment,
                                         DmSegment** out) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  *out            = nullptr;
  DmSegment* t    = nullptr;
  DmResult result = DmSegment_create(&t);
  if (result != DmResult_SUCCESS) return result;
  t->repeats    = 1;
  t->downloaded = true;
  // The segment's texts normally point into its file; this one's name is a constant.
  t->info.unam = const_cast<char*>("Composed Transition");

  if (embellishment != DmEmbellishment_NONE) {
    result = composeEmbellishment(t, style, band, chord, embellishment);
    if (result != DmResult_SUCCESS) {
      // The caller has no pointer to the half-built segment yet, so it must be released here.
      DmSegment_release(t);
      return result;
    }
  }

  DmMessage change{};
  change.segment.type    = DmMessage_SEGMENT;
  // Read only after the embellishment has set the length, so the target follows its measure.
  change.segment.time    = t->length;
  change.segment.segment = DmSegment_retain(target);
  change.segment.loop    = 0;
  result                 = append(t, change);
  if (result != DmResult_SUCCESS) {
    DmSegment_release(t);
    return result;
  }
  *out = t;
  return DmResult_SUCCESS;
}
