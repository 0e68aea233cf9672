/*
 * Pairs the SPIR-V word arrays of vantor_shaders.h with their sizes; a SpirvProgram points at the
 * words and does not copy them.
 */
#include "recordingshaders.h"

#include <vantor_shaders.h>

namespace vantor_kit {

SpirvProgram RecordingShaders::tintVert() {
  return {rec_tint_vert_sprv, rec_tint_vert_sprv_size};
}
SpirvProgram RecordingShaders::plainVert() {
  return {rec_plain_vert_sprv, rec_plain_vert_sprv_size};
}
SpirvProgram RecordingShaders::countFrag() {
  return {rec_count_frag_sprv, rec_count_frag_sprv_size};
}
SpirvProgram RecordingShaders::addComp() {
  return {rec_add_comp_sprv, rec_add_comp_sprv_size};
}

}  // namespace vantor_kit
