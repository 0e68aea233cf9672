#pragma once
#include <skarda/addon/camera.h>
#include <skarda/addon/effect_base.h>
#include <skarda/addon/fight_ai.h>
#include <skarda/addon/focus.h>
#include <skarda/addon/guild_values.h>
#include <skarda/addon/info.h>
#include <skarda/addon/item.h>
#include <skarda/addon/item_react.h>
#include <skarda/addon/menu.h>
#include <skarda/addon/menu_item.h>
#include <skarda/addon/mission.h>
#include <skarda/addon/music_jingle.h>
#include <skarda/addon/music_system.h>
#include <skarda/addon/music_theme.h>
#include <skarda/addon/npc.h>
#include <skarda/addon/particle_effect.h>
#include <skarda/addon/particle_effect_emit_key.h>
#include <skarda/addon/sound_effect.h>
#include <skarda/addon/sound_system.h>
#include <skarda/addon/spell.h>
#include <skarda/addon/svm.h>

namespace skarda {
class DaedalusScript;

/// Binds every instance class the script declares, each by its own `register_`, in a fixed
/// order; classes the script does not declare are left out without a message. The first error
/// ends the run: the classes before it stay bound, the failing one keeps the members bound before
/// the failure, and the later ones stay unbound.
void register_all_script_classes(DaedalusScript& script);
}  // namespace skarda
