#pragma once
#include <skarda/model_script.h>

#include <cstddef>

namespace skarda_kit {
/// A script with `animation_count` animations, each with a few events of every kind, plus
/// aliases, blends, combinations, disabled animations and model tags. Its content survives both
/// forms unchanged: speeds are 0, ground sounds keep range 1000, nothing is attached, and the
/// event tags use types whose fields both forms read alike.
skarda::ModelScript sample_model_script(std::size_t animation_count);
}  // namespace skarda_kit
