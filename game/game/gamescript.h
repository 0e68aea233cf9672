#pragma once

#include "game/compatibility/directmemory.h"
#include "game/scriptfn.h"
#include "graphics/mesh/pose.h"
#include "world/objects/npc.h"

#include <skarda/addon/item.h>
#include <skarda/vm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string_view>

class GameSession;
class Morrak;

// Binds the game's compiled script to the running game: one per session, built for a new game and
// for a loaded one.
class GameScript final {
 public:
  // Perception ranges the script sets, by perception type.
  struct PerDist {
    static constexpr size_t count = 33;
    std::array<int32_t, count> range;
    PerDist() { range.fill(-1); }
    // The caller's default where the script set nothing usable.
    int32_t at(size_t perc, int32_t r) const { return perc >= count || range[perc] < 1 ? r : range[perc]; }
  };

  explicit GameScript(GameSession& owner);
  ~GameScript();
  GameScript(const GameScript&)            = delete;
  GameScript& operator=(const GameScript&) = delete;

  skarda::DaedalusVm& getVm() { return vm; }
  void tick(uint64_t dt);

  skarda::DaedalusSymbol* findSymbol(std::string_view name) { return vm.find_symbol_by_name(name); }
  skarda::DaedalusSymbol* findSymbol(size_t index);
  size_t findSymbolIndex(std::string_view name);
  bool hasSymbolName(std::string_view name) { return findSymbol(name) != nullptr; }
  size_t symbolsCount() const { return vm.symbols().size(); }

  void initializeInstanceItem(const std::shared_ptr<skarda::IItem>& item, size_t instance);

  // Run when the world changes or an object leaves it, so no global keeps a stale instance.
  void resetVarPointers();
  void onWldInstanceRemoved(const skarda::DaedalusInstance* obj);

  bool searchScheme(std::string_view scheme, std::string_view listName);
  BodyState schemeToBodystate(std::string_view scheme);

  uint32_t rand(uint32_t max);

  ScriptFn playerPercAssessMagic();
  int npcDamDiveTime();
  int32_t criticalDamageMultiplyer() const { return damCriticalMultiplier; }
  float tradeValueMultiplier() const { return tradeValMult; }
  const PerDist& percRanges() const { return perceptionRanges; }
  std::string_view menuMain() const;

  // The script language the dialogue texts are set up for.
  int32_t scriptLang() const { return vmLang; }

 private:
  static skarda::DaedalusVm createVm(Morrak& game);
  void initCommon();
  void initSettings();
  void initDialogs() {}

  GameSession& owner;
  skarda::DaedalusVm vm;
  int32_t vmLang = -1;
  std::mt19937 randGen;
  NpcProcessPolicy aiProcessPolicy = NpcProcessPolicy::AiNormal;
  std::unique_ptr<DirectMemory> dma;

  float tradeValMult           = 0.3f;
  float viewTimePerChar        = 0.5f;
  int32_t damCriticalMultiplier = 2;
  PerDist perceptionRanges;
};
