#include "gamescript.h"

#include "game/gamesession.h"
#include "morrak.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>

#include <stdexcept>

namespace {

int32_t languageSetting() {
  return Morrak::settingsGetI("GAME", "language");
}

}  // namespace

GameScript::GameScript(GameSession& owner) : owner(owner), vm(createVm(*Morrak::inst())), randGen(5489) {
  if (vm.global_self() == nullptr || vm.global_other() == nullptr || vm.global_item() == nullptr ||
      vm.global_victim() == nullptr || vm.global_hero() == nullptr)
    throw std::runtime_error("Cannot find script symbol SELF, OTHER, ITEM, VICTIM, or HERO! Cannot proceed!");

  vmLang = languageSetting();
  vm.register_exception_handler(skarda::lenient_vm_exception_handler);
  Morrak& game = *Morrak::inst();
  game.setupCommonScriptClasses(vm);
  game.setupVmCommonApi(vm);
  initCommon();

  initSettings();
  game.onSettingsChanged.bind(this, &GameScript::initSettings);
}

GameScript::~GameScript() {
  // Settings may change while a session is torn down; the hook must not reach a half-destroyed binding.
  if (Morrak* game = Morrak::inst()) game->onSettingsChanged.ubind(this, &GameScript::initSettings);
}

skarda::DaedalusVm GameScript::createVm(Morrak& game) {
  const auto lang                = ScriptLang(languageSetting());
  skarda::DaedalusScript script  = game.loadScript(game.defaultGameDatFile(), lang);
  const bool needsEngineMemory   = DirectMemory::isRequired(script);
  const std::uint8_t flags =
      needsEngineMemory ? std::uint8_t(skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS |
                                       skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER)
                        : std::uint8_t(skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS);
  return skarda::DaedalusVm(std::move(script), flags);
}

void GameScript::initCommon() {
  if (DirectMemory::isRequired(vm)) dma = std::make_unique<DirectMemory>();
}

void GameScript::initSettings() {
  const int32_t lang = languageSetting();
  if (lang == vmLang) return;
  vmLang = lang;
  initDialogs();
}

void GameScript::tick(uint64_t dt) {
  if (dma) dma->tick(dt);
}

skarda::DaedalusSymbol* GameScript::findSymbol(size_t index) {
  // The script's own lookup takes 32 bits; a wider index would wrap onto another symbol.
  if (index >= vm.symbols().size()) return nullptr;
  return vm.find_symbol_by_index(uint32_t(index));
}

size_t GameScript::findSymbolIndex(std::string_view name) {
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  return sym != nullptr ? sym->index() : size_t(-1);
}

void GameScript::initializeInstanceItem(const std::shared_ptr<skarda::IItem>& item, size_t instance) {
  skarda::DaedalusSymbol* sym = findSymbol(instance);
  if (sym == nullptr) {
    Vantor::Log::e("Cannot initialize item ", int64_t(instance), ": Symbol not found.");
    return;
  }
  vm.init_instance(item, sym);
}

void GameScript::resetVarPointers() {
  for (uint32_t i = 0; i < vm.symbols().size(); ++i) {
    skarda::DaedalusSymbol* sym = vm.find_symbol_by_index(i);
    if (sym->type() != skarda::DaedalusDataType::INSTANCE) continue;
    const std::shared_ptr<skarda::DaedalusInstance>& held = sym->get_instance();
    if (held == nullptr) continue;
    if (dynamic_cast<const skarda::INpc*>(held.get()) != nullptr ||
        dynamic_cast<const skarda::IItem*>(held.get()) != nullptr)
      sym->set_instance(nullptr);
  }
}

void GameScript::onWldInstanceRemoved(const skarda::DaedalusInstance* obj) {
  if (obj == nullptr) return;
  if (skarda::DaedalusSymbol* sym = findSymbol(obj->symbol_index())) sym->set_instance(nullptr);
}

bool GameScript::searchScheme(std::string_view scheme, std::string_view listName) {
  // A script without the list lists nothing.
  const skarda::DaedalusSymbol* list = vm.find_symbol_by_name(listName);
  if (list == nullptr || list->type() != skarda::DaedalusDataType::STRING || list->count() == 0) return false;
  const std::string_view text = list->get_string(0);

  size_t begin = 0;
  while (true) {
    size_t end = text.find(',', begin);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(begin, end - begin) == scheme) return true;
    // The character after a comma starts the next entry; a comma at the end starts none.
    if (end + 1 >= text.size()) return false;
    begin = end + 1;
  }
}

BodyState GameScript::schemeToBodystate(std::string_view scheme) {
  if (searchScheme(scheme, "MOB_SIT")) return BS_SIT;
  if (searchScheme(scheme, "MOB_LIE")) return BS_LIE;
  if (searchScheme(scheme, "MOB_CLIMB")) return BS_CLIMB;
  if (searchScheme(scheme, "MOB_NOTINTERRUPTABLE")) return BS_MOBINTERACT;
  return BS_MOBINTERACT_INTERRUPT;
}

uint32_t GameScript::rand(uint32_t max) {
  // A bound of 0 would divide by zero; it draws as a bound of 1 does.
  const uint32_t v = uint32_t(randGen());
  return max == 0 ? 0 : v % max;
}

ScriptFn GameScript::playerPercAssessMagic() {
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name("PLAYER_PERC_ASSESSMAGIC");
  if (sym == nullptr || sym->count() == 0) return ScriptFn();
  return ScriptFn(size_t(sym->get_int(0)));
}

int GameScript::npcDamDiveTime() {
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name("NPC_DAM_DIVE_TIME");
  if (sym == nullptr || sym->count() == 0) return 0;
  return sym->get_int(0);
}

std::string_view GameScript::menuMain() const {
  return dma ? dma->menuMain() : std::string_view("MENU_MAIN");
}
