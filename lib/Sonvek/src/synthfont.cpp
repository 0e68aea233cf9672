#include "synthfont.h"

#include "util/array.h"

namespace {

// The kit frees the synth, its presets and its pool with free(); none of them came from Dm_alloc.
void closeFont(DmSynthFont* font) {
  if (font->syn != nullptr) tsf_close(font->syn);
  font->syn = nullptr;
}

}  // namespace

DM_ARRAY_DEFINE(DmSynthFontArray, DmSynthFont, closeFont)
DM_ARRAY_DEFINE(SFGeneratorList, tsf_hydra_igen, nullptr)
DM_ARRAY_DEFINE(SFModulatorList, tsf_hydra_imod, nullptr)
