/*
 * Plays MIDI-like messages through TinySoundFont, with one tsf instance per DLS collection and a
 * channel table that says which instance each channel uses. DmSynth_sendBandUpdate builds the
 * instances and binds channels to them; notes, controls and bends then go through channelAt, which
 * drops anything for an unbound channel, so a band has to come first. Channels hold pointers into
 * the font array, so those must be corrected whenever the array moves. DmSynth_render mixes the
 * output of the fonts into one buffer.
 */
#include "synth.h"

#include <cstdlib>
#include <cstring>

namespace {

// Null also for a channel inside the table that has no font, which is how messages before the
// first band, or for an instrument whose font could not be built, are dropped.
DmSynthChannel* channelAt(DmSynth* synth, uint32_t channel) {
  if (synth == nullptr || channel >= synth->channels_len) return nullptr;
  DmSynthChannel* c = &synth->channels[channel];
  return c->font != nullptr ? c : nullptr;
}

// Compares the DLS pointer, not the contents, so instruments that share a collection share one
// tsf.
DmSynthFont* findFont(DmSynth* synth, const DmDls* dls) {
  for (uint64_t i = 0; i < synth->fonts.length; ++i)
    if (synth->fonts.data[i].dls == dls) return &synth->fonts.data[i];
  return nullptr;
}

// Channel numbers come from band files; the kit creates none at or above its limit.
bool usableChannel(const DmInstrument& instrument) {
  return instrument.channel < TSF_CHANNEL_LIMIT;
}

// Reports the skipped instruments in one place; the later loops pass over them without a message.
void warnUnusableChannels(DmBand* band) {
  for (uint64_t i = 0; i < band->instruments_len; ++i)
    if (!usableChannel(band->instruments[i]))
      Dm_report(DmLogLevel_WARN,
                "DmSynth: Ignoring instrument on channel %u beyond the synthesizer's channels",
                unsigned(band->instruments[i].channel));
}

// Builds the fonts a band needs; false when the font array could not grow (the channels are gone).
bool addFonts(DmSynth* synth, DmBand* band) {
  for (uint64_t i = 0; i < band->instruments_len; ++i) {
    DmInstrument& instrument = band->instruments[i];
    // The findFont test also covers repeats within the band: the first instrument adds the font
    // and the next one with the same DLS finds it.
    if (instrument.dls == nullptr || !usableChannel(instrument) || findFont(synth, instrument.dls) != nullptr)
      continue;
    tsf* syn = nullptr;
    // One unusable collection does not stop the band; applyInstrument later finds no font for it
    // and leaves that channel silent.
    if (DmSynth_createTsfForDls(instrument.dls, &syn) != DmResult_SUCCESS) continue;
    tsf_set_output(syn, TSF_STEREO_INTERLEAVED, int(synth->rate), 0.0f);
    tsf_set_volume(syn, synth->volume);
    // The add may move the array to a larger block, so the old start is kept for the correction
    // below.
    DmSynthFont* before = synth->fonts.data;
    if (DmSynthFontArray_add(&synth->fonts, DmSynthFont{instrument.dls, syn}) != DmResult_SUCCESS) {
      // The array did not take the tsf, so it is closed here. Without a table, channelAt turns
      // messages away until a later band update builds a new one.
      tsf_close(syn);
      Dm_free(synth->channels);
      synth->channels     = nullptr;
      synth->channels_len = 0;
      return false;
    }
    // Moves each bound channel to the same index in the new block: a channel on the third font
    // goes from before + 2 to data + 2.
    if (before != nullptr && before != synth->fonts.data)
      for (uint64_t c = 0; c < synth->channels_len; ++c)
        if (synth->channels[c].font != nullptr)
          synth->channels[c].font = synth->fonts.data + (synth->channels[c].font - before);
  }
  return true;
}

// The table never shrinks, and a failed allocation leaves the old one in place. Growing from 4 to
// 10 copies rows 0 to 3; rows 4 to 9 rely on Dm_alloc's zero fill, as a null font marks them
// unbound.
bool growChannels(DmSynth* synth, uint64_t needed) {
  if (needed <= synth->channels_len && synth->channels != nullptr) return true;
  auto* table = static_cast<DmSynthChannel*>(Dm_alloc(size_t(needed) * sizeof(DmSynthChannel)));
  if (table == nullptr) return false;
  if (synth->channels != nullptr)
    std::memcpy(table, synth->channels, size_t(synth->channels_len) * sizeof(DmSynthChannel));
  Dm_free(synth->channels);
  synth->channels     = table;
  synth->channels_len = needed;
  return true;
}

// Binds one channel. The caller must have added the fonts and grown the table past this channel
// number.
void applyInstrument(DmSynth* synth, const DmInstrument& instrument) {
  DmSynthChannel* c = &synth->channels[instrument.channel];
  // Defaults are set only for an unbound channel. A bound one keeps its transpose and reset values
  // unless the new instrument marks its own as valid.
  if (c->font == nullptr) {
    c->transpose    = 0;
    c->reset_volume = 1.0f;
    c->reset_pan    = 0.5f;
    c->reset_pitch  = DmInt_PITCH_BEND_NEUTRAL;
  }
  DmSynthFont* font = findFont(synth, instrument.dls);
  c->channel        = int32_t(instrument.channel);
  c->font           = font;
  if (font == nullptr) return;
  tsf_set_volume(font->syn, synth->volume);
  // Bits 8 to 15 of the patch are the bank and bits 0 to 7 the preset: 0x0205 selects bank 2,
  // preset 5. Higher bits are not used here.
  tsf_channel_set_bank_preset(font->syn, c->channel, int((instrument.patch >> 8) & 0xFF),
                              int(instrument.patch & 0xFF));
  if ((instrument.options & DmInstrument_VALID_PAN) != 0) {
    // Scaled so that DmInt_MIDI_MAX becomes 1.0, and remembered as the value DmSynth_reset goes
    // back to.
    c->reset_pan = float(instrument.pan) / DmInt_MIDI_MAX;
    tsf_channel_set_pan(font->syn, c->channel, c->reset_pan);
  }
  if ((instrument.options & DmInstrument_VALID_VOLUME) != 0) {
    c->reset_volume = float(instrument.volume) / DmInt_MIDI_MAX;
    tsf_channel_set_volume(font->syn, c->channel, c->reset_volume);
  }
  // Not passed to the tsf; it is added to the key at each note on and note off.
  if ((instrument.options & DmInstrument_VALID_TRANSPOSE) != 0) c->transpose = instrument.transpose;
}

void unknownControl(uint8_t control) {
  Dm_report(DmLogLevel_WARN, "DmSynth: Control change %d is unknown.", int(control));
}

}  // namespace

extern "C" void DmSynth_init(DmSynth* synth, uint32_t rate) {
  if (synth == nullptr) return;
  // Leaves the channel table null with length 0, so channel messages are ignored until a band
  // arrives.
  std::memset(synth, 0, sizeof *synth);
  synth->rate   = rate;
  synth->volume = 1.0f;
  DmSynthFontArray_init(&synth->fonts);
}

extern "C" void DmSynth_free(DmSynth* synth) {
  if (synth == nullptr) return;
  Dm_free(synth->channels);
  synth->channels     = nullptr;
  synth->channels_len = 0;
  DmSynthFontArray_free(&synth->fonts);
}

extern "C" void DmSynth_sendBandUpdate(DmSynth* synth, DmBand* band) {
  if (synth == nullptr || band == nullptr) return;
  warnUnusableChannels(band);
  // Fonts come before channels: once the array has stopped growing for this band, applyInstrument
  // can store pointers into it.
  if (!addFonts(synth, band)) return;

  // Rows needed are the highest usable channel plus one: channels 0, 3 and 9 need 10.
  uint64_t needed = 0;
  for (uint64_t i = 0; i < band->instruments_len; ++i)
    if (usableChannel(band->instruments[i]) && uint64_t(band->instruments[i].channel) + 1 > needed)
      needed = uint64_t(band->instruments[i].channel) + 1;
  if (needed == 0) {
    // No instruments (or none the kit can play): only make sure a table exists.
    growChannels(synth, synth->channels_len == 0 ? 1 : synth->channels_len);
    return;
  }
  if (!growChannels(synth, needed)) return;

  // Runs in band order, so of two instruments on the same channel the later one decides the
  // preset.
  for (uint64_t i = 0; i < band->instruments_len; ++i) {
    const DmInstrument& instrument = band->instruments[i];
    if (instrument.dls == nullptr || !usableChannel(instrument)) continue;
    applyInstrument(synth, instrument);
  }
}

// Restores volume, pan and pitch wheel on the bound channels. Sounding notes, presets and
// transposes stay as they are.
extern "C" void DmSynth_reset(DmSynth* synth) {
  if (synth == nullptr) return;
  for (uint64_t i = 0; i < synth->channels_len; ++i) {
    DmSynthChannel& c = synth->channels[i];
    if (c.font == nullptr) continue;
    tsf_channel_set_volume(c.font->syn, c.channel, c.reset_volume);
    tsf_channel_set_pan(c.font->syn, c.channel, c.reset_pan);
    tsf_channel_set_pitchwheel(c.font->syn, c.channel, c.reset_pitch);
  }
}

// Expression is handled as volume, so whichever of the two arrives last wins. The value goes to
// the tsf unscaled, so the caller passes the scaled float and not a raw MIDI number. The reset
// values do not change.
extern "C" void DmSynth_sendControl(DmSynth* synth, uint32_t channel, uint8_t control, float value) {
  DmSynthChannel* c = channelAt(synth, channel);
  if (c == nullptr) return;
  if (control == DmInt_MIDI_CC_VOLUME || control == DmInt_MIDI_CC_EXPRESSION)
    tsf_channel_set_volume(c->font->syn, c->channel, value);
  else if (control == DmInt_MIDI_CC_PAN)
    tsf_channel_set_pan(c->font->syn, c->channel, value);
  else
    unknownControl(control);
}

// Only stores the value; it is heard after the next DmSynth_reset.
extern "C" void DmSynth_sendControlReset(DmSynth* synth, uint32_t channel, uint8_t control, float reset) {
  DmSynthChannel* c = channelAt(synth, channel);
  if (c == nullptr) return;
  if (control == DmInt_MIDI_CC_VOLUME || control == DmInt_MIDI_CC_EXPRESSION)
    c->reset_volume = reset;
  else if (control == DmInt_MIDI_CC_PAN)
    c->reset_pan = reset;
  else
    unknownControl(control);
}

extern "C" void DmSynth_sendPitchBend(DmSynth* synth, uint32_t channel, int bend) {
  DmSynthChannel* c = channelAt(synth, channel);
  if (c != nullptr) tsf_channel_set_pitchwheel(c->font->syn, c->channel, bend);
}

extern "C" void DmSynth_sendPitchBendReset(DmSynth* synth, uint32_t channel, int reset) {
  DmSynthChannel* c = channelAt(synth, channel);
  if (c != nullptr) c->reset_pitch = reset;
}

extern "C" void DmSynth_sendNoteOn(DmSynth* synth, uint32_t channel, uint8_t note, uint8_t velocity) {
  DmSynthChannel* c = channelAt(synth, channel);
  if (c == nullptr) return;
  // With a transpose of -12, note 60 sounds as key 48. A result of 0 means the tsf could not start
  // the note.
  if (tsf_channel_note_on(c->font->syn, c->channel, int(note) + c->transpose,
                          float(velocity) / DmInt_MIDI_MAX) == 0)
    Dm_report(DmLogLevel_ERROR, "DmSynth: DmSynth_sendNoteOn encountered an error.");
}

extern "C" void DmSynth_sendNoteOff(DmSynth* synth, uint32_t channel, uint8_t note) {
  DmSynthChannel* c = channelAt(synth, channel);
  // The tsf knows the note by its transposed key, so the same transpose must be added here as at
  // note on.
  if (c != nullptr) tsf_channel_note_off(c->font->syn, c->channel, int(note) + c->transpose);
}

extern "C" void DmSynth_sendNoteOffAll(DmSynth* synth, uint32_t channel) {
  DmSynthChannel* c = channelAt(synth, channel);
  if (c != nullptr) tsf_channel_note_off_all(c->font->syn, c->channel);
}

extern "C" void DmSynth_sendNoteOffEverything(DmSynth* synth) {
  if (synth == nullptr) return;
  for (uint64_t i = 0; i < synth->channels_len; ++i)
    if (synth->channels[i].font != nullptr)
      tsf_channel_note_off_all(synth->channels[i].font->syn, synth->channels[i].channel);
}

extern "C" void DmSynth_setVolume(DmSynth* synth, float volume) {
  if (synth == nullptr) return;
  // Kept as well as applied, because addFonts gives it to fonts created later.
  synth->volume = volume;
  for (uint64_t i = 0; i < synth->fonts.length; ++i) tsf_set_volume(synth->fonts.data[i].syn, volume);
}

extern "C" size_t DmSynth_render(DmSynth* synth, void* buffer, size_t count, DmRenderOptions options) {
  // Computed before the checks, so a null buffer still gets the size: 512 samples take 1024 bytes
  // as 16-bit values or 2048 as floats.
  size_t bytes = count * ((options & DmRender_FLOAT) != 0 ? 4 : 2);
  if (synth == nullptr || buffer == nullptr || count == 0) return bytes;
  bool stereo   = (options & DmRender_STEREO) != 0;
  // `count` covers both sides in stereo: 512 samples are 256 frames.
  size_t frames = stereo ? count / 2 : count;
  for (uint64_t i = 0; i < synth->fonts.length; ++i) {
    tsf* syn         = synth->fonts.data[i].syn;
    // Set on each call because the layout can change between calls; writing the field directly
    // leaves the rate given in addFonts untouched.
    syn->output_mode = stereo ? TSF_STEREO_INTERLEAVED : TSF_MONO;
    // The first font overwrites the buffer and later ones add to it. With no fonts the buffer is
    // not written.
    int mixing       = i == 0 ? 0 : 1;
    if ((options & DmRender_FLOAT) != 0)
      tsf_render_float(syn, static_cast<float*>(buffer), int(frames), mixing, 1.0f);
    else
      tsf_render_short(syn, static_cast<short*>(buffer), int(frames), mixing, 1.0f);
  }
  return bytes;
}
