/* The performance's sound generator: one kit synthesizer ("font") per DLS collection in use and a
 * table of channels, one per performance channel, each bound to the font holding its instrument. */
#ifndef SONVEK_SYNTH_H
#define SONVEK_SYNTH_H

#include <sonvek/band.h>
#include <sonvek/synthfont.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DmRenderOptions {
  DmRender_SHORT  = 1,
  DmRender_FLOAT  = 2,
  DmRender_STEREO = 4,
} DmRenderOptions;

#define DmInt_MIDI_CC_VOLUME 7
#define DmInt_MIDI_CC_PAN 10
#define DmInt_MIDI_CC_EXPRESSION 11
#define DmInt_MIDI_MAX 127
#define DmInt_PITCH_BEND_NEUTRAL 8192

typedef struct DmSynthChannel {
  DmSynthFont* font; /* null: the channel is silent */
  int32_t channel;
  int32_t transpose;
  float reset_volume;
  float reset_pan;
  int reset_pitch;
} DmSynthChannel;

typedef struct DmSynth {
  uint32_t rate;
  float volume;
  DmSynthFontArray fonts;
  uint64_t channels_len;
  DmSynthChannel* channels;
} DmSynth;

void DmSynth_init(DmSynth* synth, uint32_t rate);
void DmSynth_free(DmSynth* synth);
void DmSynth_sendBandUpdate(DmSynth* synth, DmBand* band);
void DmSynth_reset(DmSynth* synth);
void DmSynth_sendControl(DmSynth* synth, uint32_t channel, uint8_t control, float value);
void DmSynth_sendControlReset(DmSynth* synth, uint32_t channel, uint8_t control, float reset);
void DmSynth_sendPitchBend(DmSynth* synth, uint32_t channel, int bend);
void DmSynth_sendPitchBendReset(DmSynth* synth, uint32_t channel, int reset);
void DmSynth_sendNoteOn(DmSynth* synth, uint32_t channel, uint8_t note, uint8_t velocity);
void DmSynth_sendNoteOff(DmSynth* synth, uint32_t channel, uint8_t note);
void DmSynth_sendNoteOffAll(DmSynth* synth, uint32_t channel);
void DmSynth_sendNoteOffEverything(DmSynth* synth);
void DmSynth_setVolume(DmSynth* synth, float volume);
/* Renders `count` values (frames x channels); returns the bytes they take. With no fonts nothing
 * is written. */
size_t DmSynth_render(DmSynth* synth, void* buffer, size_t count, DmRenderOptions options);

/* Converts a collection into the kit's SoundFont tables and float pool and loads a new kit
 * synthesizer from them. The synthesizer and its pool come from the C heap (the kit frees both). */
DmResult DmSynth_createTsfForDls(DmDls* dls, tsf** out);
DmResult DmSynth_insertGenerators(SFGeneratorList* list, DmDlsArticulator* articulator);
DmResult DmSynth_insertModulators(SFModulatorList* list, DmDlsArticulator* articulator);

#ifdef __cplusplus
}
#endif

#endif
