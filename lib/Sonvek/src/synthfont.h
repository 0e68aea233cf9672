/* The synthesizer's fonts: one kit synthesizer per DLS collection in use, and the SoundFont
 * generator and modulator lists the conversion of a collection builds. */
#ifndef SONVEK_SYNTHFONT_H
#define SONVEK_SYNTHFONT_H

#include <sonvek/dls.h>
#include <sonvek/tsf/tsf.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DmSynthFont {
  DmDls* dls; /* recognises the collection; no reference is held */
  tsf* syn;   /* owned; closed with the kit's close */
} DmSynthFont;

DM_ARRAY_DECLARE(DmSynthFontArray, DmSynthFont)
DM_ARRAY_DECLARE(SFGeneratorList, tsf_hydra_igen)
DM_ARRAY_DECLARE(SFModulatorList, tsf_hydra_imod)

#ifdef __cplusplus
}
#endif

#endif
