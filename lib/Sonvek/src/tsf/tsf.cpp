// The kit's operations after loading: output settings, channels, notes, rendering and closing.
#include "state.h"
#include "tsfdebug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace sonvek::tsfkit;

// Padding that changed the size of these records would break code that lays them out as packed
// tables, so the build stops instead.
static_assert(sizeof(tsf_hydra_igen) == 4, "instrument generators are 4-byte records");
static_assert(sizeof(tsf_hydra_imod) == 10, "instrument modulators are 10-byte records");
static_assert(sizeof(tsf_hydra_pbag) == 4 && sizeof(tsf_hydra_ibag) == 4, "bags are 4-byte records");

namespace {

// The callback may silence a voice but must not start one, since growing the table would move the
// voices under the loop.
template <typename Fn>
void forVoices(tsf_state& s, Fn fn) {
  for (uint32_t i = 0; i < s.voiceCount; ++i)
    if (s.voices[i].active) fn(s.voices[i]);
}

// Brings sounding voices up to date at once instead of at their next control point. The channel's
// record must exist already.
void refreshChannel(tsf_state& s, int channel) {
  const Channel& ch = s.channels[channel];
  forVoices(s, [&](Voice& v) {
    if (v.channel == channel) v.applyControls(ch);
  });
}

void renderInto(tsf* f, float* buffer, int frames, bool mono, int mixing, float gain) {
  size_t values = size_t(frames) * (mono ? 1 : 2);
  // Clearing comes before the checks on state and pool, so a synth that is not ready gives silence
  // and not old buffer contents. When mixing, the buffer is left as it is.
  if (!mixing) std::memset(buffer, 0, values * sizeof(float));
  tsf_state* s = f->state;
  if (!s || !f->pool) return;
  float g = gain * s->globalGain;
  forVoices(*s, [&](Voice& v) {
    const Channel& ch = v.channel >= 0 ? s->channels[v.channel] : defaultChannel();
    v.render(f->pool, buffer, uint32_t(frames), mono, g, ch);
  });
}

// The state goes first because its pointer is read from `f`, and `f` itself goes last. Freeing a
// null pool is harmless.
void closeSynth(tsf* f, bool freePool) {
  if (!f) return;
  destroyState(f->state);
  if (freePool) std::free(f->pool);
  std::free(f);
}

}  // namespace

extern "C" {

void tsf_set_output(tsf* f, enum tsf_output_mode mode, int sample_rate, float global_gain_db) {
  if (!f) return;
  f->output_mode = mode;
  tsf_state* s   = f->state;
  if (!s) return;
  // Voices keep the rate they were started with, so a new rate reaches only notes started later.
  s->outputRate = sample_rate < 1 ? 44100 : sample_rate;
  if (std::isfinite(global_gain_db)) {
    // Decibels become a linear factor: -20 gives 0.1 and 0 gives 1. A value so large that the
    // result is infinite leaves the previous gain in place.
    float gain = float(std::pow(10.0, double(global_gain_db) / 20.0));
    if (std::isfinite(gain)) s->globalGain = gain;
  }
}

// Takes a linear factor, unlike the decibels of `tsf_set_output`; both write the same field, so
// the last call wins.
void tsf_set_volume(tsf* f, float global_gain) {
  if (f && f->state && std::isfinite(global_gain)) f->state->globalGain = global_gain;
}

int tsf_channel_set_bank_preset(tsf* f, int channel, int bank, int preset_number) {
  if (!f || !f->state) return 0;
  Channel* ch = channelFor(*f->state, channel);
  if (!ch) return 0;
  // A failed lookup still stores -1, so the channel then plays nothing until a preset is found for
  // it. Voices already sounding keep their old preset.
  ch->preset = tsf_get_presetindex(f, bank, preset_number);
  return ch->preset >= 0;
}

int tsf_channel_set_pan(tsf* f, int channel, float pan) {
  if (!f || !f->state) return 0;
  Channel* ch = channelFor(*f->state, channel);
  if (!ch) return 0;
  // A pan that is not finite is ignored, yet the call reports success because the channel exists.
  if (std::isfinite(pan)) {
    ch->pan = std::clamp(pan, 0.0f, 1.0f);
    refreshChannel(*f->state, channel);
  }
  return 1;
}

int tsf_channel_set_volume(tsf* f, int channel, float volume) {
  if (!f || !f->state) return 0;
  Channel* ch = channelFor(*f->state, channel);
  if (!ch) return 0;
  if (std::isfinite(volume)) {
    // Only the lower end is limited; values above 1 amplify.
    ch->volume = std::max(volume, 0.0f);
    refreshChannel(*f->state, channel);
  }
  return 1;
}

int tsf_channel_set_pitchwheel(tsf* f, int channel, int wheel) {
  if (!f || !f->state) return 0;
  Channel* ch = channelFor(*f->state, channel);
  if (!ch) return 0;
  // 8192 is the centre. `applyControls` turns 0 into -200 cents and 16383 into just under +200.
  ch->wheel = std::clamp(wheel, 0, 16383);
  refreshChannel(*f->state, channel);
  return 1;
}

// Returns 0 only when there is no loaded synth, no channel or no room for a voice. A note that has
// nothing to play returns 1.
int tsf_channel_note_on(tsf* f, int channel, int key, float velocity) {
  if (!f || !f->state) return 0;
  Channel* ch = channelFor(*f->state, channel);
  if (!ch) return 0;
  if (!std::isfinite(velocity)) return 1;
  // Zero velocity ends the note, following the MIDI convention for note-on.
  if (velocity <= 0) {
    tsf_channel_note_off(f, channel, key);
    return 1;
  }
  if (ch->preset < 0) return 1;
  return startNote(*f->state, ch->preset, channel, key, velocity) ? 1 : 0;
}

void tsf_channel_note_off(tsf* f, int channel, int key) {
  // Negative channels are refused because -1 marks voices that belong to no channel, which would
  // otherwise match.
  if (!f || !f->state || channel < 0) return;
  forVoices(*f->state, [&](Voice& v) {
    if (v.channel == channel && v.key == key) v.noteOff();
  });
}

void tsf_channel_note_off_all(tsf* f, int channel) {
  if (!f || !f->state || channel < 0) return;
  forVoices(*f->state, [&](Voice& v) {
    if (v.channel == channel) v.noteOff();
  });
}

int tsf_note_on(tsf* f, int preset_index, int key, float velocity) {
  if (!f || !f->state) return 0;
  if (!std::isfinite(velocity)) return 1;
  if (velocity <= 0) {
    tsf_note_off(f, preset_index, key);
    return 1;
  }
  // The -1 puts the voices off any channel, so they use the default channel settings and only
  // `tsf_note_off` releases them.
  return startNote(*f->state, preset_index, -1, key, velocity) ? 1 : 0;
}

void tsf_note_off(tsf* f, int preset_index, int key) {
  if (!f || !f->state) return;
  forVoices(*f->state, [&](Voice& v) {
    if (v.channel < 0 && v.presetIndex == preset_index && v.key == key) v.noteOff();
  });
}

int tsf_get_presetindex(const tsf* f, int bank, int preset_number) {
  if (!f || !f->state) return -1;
  const tsf_state& s = *f->state;
  // If two presets share a bank and number, the first in table order is found.
  for (uint32_t i = 0; i < s.presetCount; ++i)
    if (s.presets[i].preset == preset_number && s.presets[i].bank == bank) return int(i);
  return -1;
}

int tsf_active_voice_count(const tsf* f) {
  if (!f || !f->state) return 0;
  int n = 0;
  // Released voices that are still fading count as active.
  for (uint32_t i = 0; i < f->state->voiceCount; ++i) n += f->state->voices[i].active ? 1 : 0;
  return n;
}

void tsf_render_float(tsf* f, float* buffer, int frames, int mixing, float gain) {
  if (!f || !buffer || frames <= 0) return;
  renderInto(f, buffer, frames, f->output_mode == TSF_MONO, mixing, gain);
}

// Renders through a small float buffer on the stack, so the length of a request needs no heap
// memory.
void tsf_render_short(tsf* f, short* buffer, int frames, int mixing, float gain) {
  if (!f || !buffer || frames <= 0) return;
  constexpr int kChunk = 256;
  float scratch[2 * kChunk];
  bool mono    = f->output_mode == TSF_MONO;
  int channels = mono ? 1 : 2;
  for (int done = 0; done < frames;) {
    int n = std::min(kChunk, frames - done);
    // The scratch buffer is cleared for each chunk; mixing with the caller's samples happens
    // during the conversion below.
    renderInto(f, scratch, n, mono, 0, gain);
    short* out = buffer + size_t(done) * channels;
    for (int i = 0; i < n * channels; ++i) {
      // Existing samples are added before clamping, so a loud mix saturates instead of wrapping:
      // 30000 plus 0.5 * 32767 is 46383.5 and is stored as 32767.
      float v = scratch[i] * 32767.0f + (mixing ? float(out[i]) : 0.0f);
      v       = std::clamp(v, -32768.0f, 32767.0f);
      out[i]  = short(std::lrint(v));
    }
    done += n;
  }
}

void tsf_close(tsf* f) {
  closeSynth(f, true);
}

void tsf_close_keep_pool(tsf* f) {
  closeSynth(f, false);
}

unsigned long long tsf_debug_allocations(const tsf* f) {
  return f && f->state ? f->state->heap.allocations : 0;
}

unsigned long long tsf_debug_live_blocks(const tsf* f) {
  return f && f->state ? f->state->heap.live : 0;
}

void tsf_debug_fail_allocations_after(tsf* f, long long count) {
  // Any negative count becomes -1, the marker for no limit. A count of 0 makes the very next
  // allocation fail.
  if (f && f->state) f->state->heap.failAfter = count < 0 ? -1 : count;
}

}  // extern "C"
