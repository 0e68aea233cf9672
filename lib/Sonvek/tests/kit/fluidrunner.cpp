/*
 * Renders a list of timed events through FluidSynth into one interleaved buffer, or returns an
 * empty one when built without the library. Each call makes its own settings and synth and deletes
 * both before it returns. Audio is produced in stretches that end where the next event is due, so
 * events take effect on their exact frame.
 */
#include "fluidrunner.h"

#include <algorithm>

#ifdef SONVEK_KIT_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace sonvek_kit {

#ifdef SONVEK_KIT_HAVE_FLUIDSYNTH

bool fluidAvailable() {
  return true;
}

std::vector<float> fluidRender(const std::string& sf2Path, int bank, int program,
                               const std::vector<FluidEvent>& events, int frames,
                               FluidInterpolation interpolation) {
  // Null handlers silence the library's log. This setting is global, not per synth.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return {};
  fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setnum(settings, "synth.gain", 1.0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  std::vector<float> out;
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (synth) {
    // Channel -1 means all channels.
    if (interpolation == FluidInterpolation::Linear)
      fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
    int id = fluid_synth_sfload(synth, sf2Path.c_str(), 0);
    if (id != FLUID_FAILED && fluid_synth_program_select(synth, 0, id, bank, program) == FLUID_OK) {
      std::vector<FluidEvent> sorted = events;
      // The sort is stable, so events on the same frame keep the caller's order.
      std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
      // Sized only once the preset is selected, so every earlier failure returns an empty vector.
      out.assign(size_t(frames) * 2, 0.0f);
      int at      = 0;
      size_t next = 0;
      while (at < frames) {
        while (next < sorted.size() && sorted[next].frame <= at) {
          const FluidEvent& e = sorted[next++];
          if (e.kind == FluidEvent::NoteOn) fluid_synth_noteon(synth, 0, e.key, e.value);
          if (e.kind == FluidEvent::NoteOff) fluid_synth_noteoff(synth, 0, e.key);
          if (e.kind == FluidEvent::PitchWheel) fluid_synth_pitch_bend(synth, 0, e.value);
        }
        // With 1000 frames and events at 0 and 300, this renders 0 to 300, then 300 to 1000.
        // Events at or after `frames` are never sent.
        int until = next < sorted.size() ? std::min(frames, std::max(at + 1, sorted[next].frame)) : frames;
        int n     = until - at;
        // Left and right share the buffer: they start at 2 * at and 2 * at + 1, each with a stride
        // of 2.
        fluid_synth_write_float(synth, n, out.data(), 2 * at, 2, out.data(), 2 * at + 1, 2);
        at = until;
      }
    }
    // The synth uses the settings, so it has to go first.
    delete_fluid_synth(synth);
  }
  delete_fluid_settings(settings);
  return out;
}

#else

bool fluidAvailable() {
  return false;
}

std::vector<float> fluidRender(const std::string&, int, int, const std::vector<FluidEvent>&, int,
                               FluidInterpolation) {
  return {};
}

#endif

}  // namespace sonvek_kit
