/*
 * Finds and parses compiled scripts, builds the machines that run them, and owns the definition
 * tables for fights, camera, sound, particles, effects and music. A new machine passes through
 * loadScript, then setupCommonScriptClasses, then construction, then setupVmCommonApi.
 * setupGlobalScripts replaces the six tables as a group, and the accessors return null for a table
 * that is absent. Message lookups are passed to the running session and give empty results without
 * one.
 */
#include "morrak.h"

#include "game/definitions/cameradefinitions.h"
#include "game/definitions/fightai.h"
#include "game/definitions/musicdefinitions.h"
#include "game/definitions/particlesdefinitions.h"
#include "game/definitions/sounddefinitions.h"
#include "game/definitions/visualfxdefinitions.h"
#include "game/gamesession.h"
#include "resources.h"
#include "utils/fileutil.h"

#include <Vantor/utility/textcodec.h>
#include <skarda/addon/script_classes.h>
#include <skarda/vm.h>

#include <filesystem>
#include <iterator>

namespace {

skarda::DaedalusScript parseScript(skarda::Read& r) {
  skarda::DaedalusScript script;
  script.load(&r);
  return script;
}

skarda::DaedalusScript parseScript(const std::u16string& path) {
  // A file that cannot be opened throws from the reader, naming the path.
  auto r = skarda::Read::from(std::filesystem::path(path));
  return parseScript(*r);
}

// Accepts both kinds of separator: `a\b/c.dat` gives `c.dat`. The result is a view into the
// argument's text and must not outlive it.
std::string_view lastPart(std::string_view name) {
  const size_t sep = name.find_last_of("/\\");
  return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

}  // namespace

// The first hit wins: the resource files by full name, then by last part, then the script folder,
// then the language's folder by full name, and finally that folder by last part. For `sub\x.dat`
// the last part is `x.dat`. Resources therefore override loose files on disk.
skarda::DaedalusScript Morrak::loadScript(std::string_view datFile, ScriptLang lang) {
  if (Resources::hasFile(datFile)) return parseScript(*Resources::getFileBuffer(datFile));

  const std::string_view last = lastPart(datFile);
  // Equal lengths mean the name had no folder, so a second lookup would only repeat the first.
  if (last.size() != datFile.size() && Resources::hasFile(last))
    return parseScript(*Resources::getFileBuffer(last));

  const CommandLine& cmd      = CommandLine::inst();
  const std::u16string name16 = Vantor::TextCodec::toUtf16(datFile);
  const std::u16string plain =
      FileUtil::caseInsensitiveSegment(cmd.scriptPath(), name16, Vantor::Dir::FT_File);
  // Without a language there is no other folder to try, so a missing file is passed on to let the
  // reader throw.
  if (FileUtil::exists(plain) || lang == ScriptLang::NONE) return parseScript(plain);

  const std::u16string langDir = cmd.scriptPath(lang);
  const std::u16string inLang  = FileUtil::caseInsensitiveSegment(langDir, name16, Vantor::Dir::FT_File);
  if (FileUtil::exists(inLang)) return parseScript(inLang);

  const std::u16string last16 = Vantor::TextCodec::toUtf16(last);
  // The last candidate is not tested for existence; a miss here surfaces as the reader's
  // exception.
  return parseScript(FileUtil::caseInsensitiveSegment(langDir, last16, Vantor::Dir::FT_File));
}

// The caller owns the machine. A script that cannot be found or parsed leaves by exception, not as
// a null result.
std::unique_ptr<skarda::DaedalusVm> Morrak::createCindrelVm(std::string_view datFile, ScriptLang lang) {
  skarda::DaedalusScript script = loadScript(datFile, lang);
  // Must precede the move below, after which the local script no longer holds the symbols to bind.
  setupCommonScriptClasses(script);
  auto vm = std::make_unique<skarda::DaedalusVm>(std::move(script),
                                                 skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS);
  setupVmCommonApi(*vm);
  return vm;
}

// Classes the script does not declare are passed over, so one table serves scripts that each
// define only some of them.
void Morrak::setupCommonScriptClasses(skarda::DaedalusScript& script) {
  // The voice lines and the fight moves are read by member name, so they need no native record.
  struct Binding {
    const char* cls;
    void (*bind)(skarda::DaedalusScript&);
  };
  // A null bind function marks a class to be registered as opaque in the loop below.
  static constexpr Binding opaque     = {nullptr, nullptr};
  static constexpr Binding bindings[] = {
      {"C_GILVALUES", &skarda::IGuildValues::register_},
      {"C_NPC", &skarda::INpc::register_},
      {"C_MISSION", &skarda::IMission::register_},
      {"C_ITEM", &skarda::IItem::register_},
      {"C_FOCUS", &skarda::IFocus::register_},
      {"C_INFO", &skarda::IInfo::register_},
      {"C_ITEMREACT", &skarda::IItemReact::register_},
      {"C_SPELL", &skarda::ISpell::register_},
      {"C_SVM", opaque.bind},
      {"C_MENU", &skarda::IMenu::register_},
      {"C_MENU_ITEM", &skarda::IMenuItem::register_},
      {"CCAMSYS", &skarda::ICamera::register_},
      {"C_MUSICSYS_CFG", &skarda::IMusicSystem::register_},
      {"C_MUSICTHEME", &skarda::IMusicTheme::register_},
      {"C_MUSICJINGLE", &skarda::IMusicJingle::register_},
      {"C_PARTICLEFX", &skarda::IParticleEffect::register_},
      {"CFX_BASE", &skarda::IEffectBase::register_},
      {"C_PARTICLEFXEMITKEY", &skarda::IParticleEffectEmitKey::register_},
      {"C_FIGHTAI", opaque.bind},
      {"C_SFX", &skarda::ISoundEffect::register_},
      {"C_SNDSYS_CFG", &skarda::ISoundSystem::register_},
  };
  // Adding or removing a row means changing this count too, which catches a row lost by accident.
  static_assert(std::size(bindings) == 21);
  for (const Binding& b : bindings) {
    skarda::DaedalusSymbol* cls = script.find_symbol_by_name(b.cls);
    if (cls == nullptr) continue;
    if (b.bind != nullptr)
      b.bind(script);
    else
      script.register_as_opaque(cls);
  }
}

// Pointers obtained earlier from fai, cameraDef, sfx or musicDef dangle after this call and must
// be fetched again.
void Morrak::setupGlobalScripts() {
  // All go first: a side script that fails leaves the tables after it empty, not those of the
  // scripts read the time before.
  fight.reset();
  camDef.reset();
  soundDef.reset();
  particleDef.reset();
  vfxDef.reset();
  music.reset();
  // Each field is assigned only after its constructor has returned, so a throw leaves it null
  // rather than half built.
  fight       = std::make_unique<FightAi>();
  camDef      = std::make_unique<CameraDefinitions>();
  soundDef    = std::make_unique<SoundDefinitions>();
  particleDef = std::make_unique<ParticlesDefinitions>();
  vfxDef      = std::make_unique<VisualFxDefinitions>();
  music       = std::make_unique<MusicDefinitions>();
}

// The caller gets a borrowed pointer, null while there is no global instance or no table.
FightAi* Morrak::fai() {
  return instance != nullptr ? instance->fight.get() : nullptr;
}

CameraDefinitions* Morrak::cameraDef() {
  return instance != nullptr ? instance->camDef.get() : nullptr;
}

SoundDefinitions* Morrak::sfx() {
  return instance != nullptr ? instance->soundDef.get() : nullptr;
}

MusicDefinitions* Morrak::musicDef() {
  return instance != nullptr ? instance->music.get() : nullptr;
}

const VisualFx* Morrak::loadVisualFx(std::string_view name) {
  return vfxDef ? vfxDef->get(name) : nullptr;
}

const ParticleFx* Morrak::loadParticleFx(std::string_view name, bool relaxed) {
  return particleDef ? particleDef->get(name, relaxed) : nullptr;
}

// Without a table the base effect comes back unchanged, so the caller still has something to use,
// unlike the lookup by name, which gives null.
const ParticleFx* Morrak::loadParticleFx(const ParticleFx* base, const VisualFx::Key* key) {
  return particleDef ? particleDef->get(base, key) : base;
}

// implStartLoading moves the session to the loader thread, so during a load or save there is none
// here and the text is empty.
std::string_view Morrak::messageFromSvm(std::string_view id, int voice) const {
  return game ? game->messageFromSvm(id, voice) : std::string_view();
}

std::string_view Morrak::messageByName(std::string_view id) const {
  return game ? game->messageByName(id) : std::string_view();
}

// A duration of 0 is also the answer when no session is present.
uint32_t Morrak::messageTime(std::string_view id) const {
  return game ? game->messageTime(id) : 0;
}
