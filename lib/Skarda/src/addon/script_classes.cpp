/*
 * Walks a fixed table of script classes and lets each one that the script declares bind itself. A
 * table row joins the script class name, used for the presence test, with the static `register_`
 * of the native class, which does the binding and has the member names. A new instance class needs
 * a row here, or it is never bound by this function.
 */
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>

#include <iterator>

namespace skarda {
namespace {
struct ScriptClassRegistrar {
  // Serves only the presence test; `register_` spells out the class name again, and the two must
  // agree.
  const char* script_class;
  void (*register_)(DaedalusScript&);
};

// The game's own binding walks the classes in this order too, so keep it.
constexpr ScriptClassRegistrar registrars[] = {
    {"C_GILVALUES", &IGuildValues::register_},
    {"C_NPC", &INpc::register_},
    {"C_MISSION", &IMission::register_},
    {"C_ITEM", &IItem::register_},
    {"C_FOCUS", &IFocus::register_},
    {"C_INFO", &IInfo::register_},
    {"C_ITEMREACT", &IItemReact::register_},
    {"C_SPELL", &ISpell::register_},
    {"C_SVM", &ISvm::register_},
    {"C_MENU", &IMenu::register_},
    {"C_MENU_ITEM", &IMenuItem::register_},
    {"CCAMSYS", &ICamera::register_},
    {"C_MUSICSYS_CFG", &IMusicSystem::register_},
    {"C_MUSICTHEME", &IMusicTheme::register_},
    {"C_MUSICJINGLE", &IMusicJingle::register_},
    {"C_PARTICLEFX", &IParticleEffect::register_},
    {"CFX_BASE", &IEffectBase::register_},
    {"C_PARTICLEFXEMITKEY", &IParticleEffectEmitKey::register_},
    {"C_FIGHTAI", &IFightAi::register_},
    {"C_SFX", &ISoundEffect::register_},
    {"C_SNDSYS_CFG", &ISoundSystem::register_},
};
// Stops the build when a row is added or dropped without this number being changed too.
static_assert(std::size(registrars) == 21);
}  // namespace

void register_all_script_classes(DaedalusScript& script) {
  for (const ScriptClassRegistrar& r : registrars) {
    // A class the script lacks would otherwise fail on its first member.
    if (script.find_symbol_by_name(r.script_class) != nullptr) r.register_(script);
  }
}
}  // namespace skarda
