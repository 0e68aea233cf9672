/* Test seam of the collection conversion: the call that loads the converted tables into a kit
 * synthesizer. Tests put a recorder (or a refusing stand-in) in its place; the library itself
 * always uses the kit's tsf_load_presets. */
#ifndef SONVEK_SYNTHSEAM_H
#define SONVEK_SYNTHSEAM_H

#include <sonvek/tsf/tsf.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*DmInt_LoadPresets)(tsf* syn, const tsf_hydra* hydra, unsigned int pool_samples);

/* A null loader restores the kit's. Not for use while other threads convert collections. */
void DmInt_setLoadPresets(DmInt_LoadPresets load);
DmInt_LoadPresets DmInt_getLoadPresets(void);

#ifdef __cplusplus
}
#endif

#endif
