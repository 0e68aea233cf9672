#include "gamescript.h"

#include "game/serialize.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <cmath>
#include <string>

// The script's state in a save: perception ranges, quest log with the known dialogue entries and
// the guild table, and every global variable with what each instance variable refers to.

namespace {

enum RefKind : uint8_t {
  RefNone   = 0,
  RefNpc    = 1,
  RefItem   = 2,
  RefHeld   = 3,
};

constexpr uint32_t noId = uint32_t(-1);

// The script library takes element indexes of 16 bits; a larger one is outside any symbol.
uint16_t elementIndex(const skarda::DaedalusSymbol& sym, uint32_t i) {
  if (i > 0xFFFF) throw skarda::DaedalusIllegalIndexAccess(&sym, i);
  return uint16_t(i);
}

bool isPlainVariable(const skarda::DaedalusSymbol& sym) {
  return !sym.is_member() && !sym.is_const();
}

// The machine's own scratch for string results: its size follows whatever ran last, so it is no
// state of the script, and saving it would make two saves of the same game differ.
bool isMachineScratch(const skarda::DaedalusSymbol& sym) {
  return sym.is_generated() && sym.name() == "$CINDREL_FAKE_STRINGS";
}

}  // namespace

void GameScript::savePerc(Serialize& fout) {
  fout.write(uint32_t(PerDist::count));
  for (int32_t r : perceptionRanges.range) fout.write(r);
}

void GameScript::loadPerc(Serialize& fin) {
  uint32_t count = 0;
  fin.read(count);
  if (count != PerDist::count) {
    // A save without this data: the script sets its ranges again.
    if (const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name("initPerceptions")) vm.call_function<void>(fn);
    return;
  }
  fin.checkLeft(uint64_t(count) * sizeof(int32_t));
  for (int32_t& r : perceptionRanges.range) fin.read(r);
}

void GameScript::saveQuests(Serialize& fout) {
  quests.save(fout);
  fout.write(uint32_t(dlgKnownInfos.size()));
  for (const auto& [npc, info] : dlgKnownInfos) fout.write(uint32_t(npc), uint32_t(info));
  fout.write(uint32_t(gilAttitudes.size()));
  for (int32_t a : gilAttitudes) fout.write(a);
}

void GameScript::loadQuests(Serialize& fin) {
  quests.load(fin);
  uint32_t known = 0;
  fin.read(known);
  fin.checkLeft(uint64_t(known) * 2 * sizeof(uint32_t));
  // What the save knows replaces what the running game knew.
  dlgKnownInfos.clear();
  for (uint32_t i = 0; i < known; ++i) {
    uint32_t npc = 0, info = 0;
    fin.read(npc, info);
    dlgKnownInfos.emplace(npc, info);
  }

  uint32_t count = 0;
  fin.read(count);
  fin.checkLeft(uint64_t(count) * sizeof(int32_t));
  // Lookups index the table by the running script's guild count, so it keeps that size whatever
  // the save holds; a save of another script gives only the part both tables share.
  const size_t own = gilCount * gilCount;
  if (count == own) {
    for (int32_t& a : gilAttitudes) fin.read(a);
    return;
  }
  std::vector<int32_t> stored(count);
  for (int32_t& a : stored) fin.read(a);
  const size_t side = size_t(std::llround(std::sqrt(double(count))));
  Vantor::Log::e("guild table of the save has ", count, " elements, the script's ", uint64_t(own),
                 (side * side == count ? "; keeping the part both share" : "; keeping the script's"));
  if (side * side != count) return;
  const size_t common = std::min(side, gilCount);
  for (size_t i = 0; i < common; ++i)
    for (size_t j = 0; j < common; ++j) gilAttitudes[i * gilCount + j] = stored[i * side + j];
}

void GameScript::saveVar(Serialize& fout) {
  const uint32_t count = uint32_t(vm.symbols().size());
  fout.write(count);
  for (uint32_t i = 0; i < count; ++i) saveSym(fout, *vm.find_symbol_by_index(i));
}

void GameScript::saveSym(Serialize& fout, skarda::DaedalusSymbol& sym) {
  using T = skarda::DaedalusDataType;
  const T type = sym.type();
  if ((type == T::FLOAT || type == T::INT || type == T::STRING) && sym.count() > 0 && isPlainVariable(sym) &&
      !isMachineScratch(sym)) {
    fout.write(uint32_t(type), sym.name(), sym.count());
    for (uint32_t i = 0; i < sym.count(); ++i) {
      const uint16_t at = elementIndex(sym, i);
      if (type == T::FLOAT)
        fout.write(sym.get_float(at));
      else if (type == T::INT)
        fout.write(sym.get_int(at));
      else
        fout.write(sym.get_string(at));
    }
    return;
  }
  if (type != T::INSTANCE) {
    fout.write(uint32_t(0));
    return;
  }

  fout.write(uint32_t(T::INSTANCE));
  const World* w = world();
  const std::shared_ptr<skarda::DaedalusInstance>& held = sym.get_instance();
  if (held == nullptr) {
    // By name, as a character the world does not hold: it loads as null, where a record without
    // name would leave whatever the loading script's start-up gave the variable.
    fout.write(uint8_t(RefNpc), sym.name(), noId);
    return;
  }
  if (auto* npc = dynamic_cast<const skarda::INpc*>(held.get())) {
    const Npc* n = static_cast<const Npc*>(npc->user_ptr);
    fout.write(uint8_t(RefNpc), sym.name(), w != nullptr ? w->npcId(n) : noId);
    return;
  }
  auto* itm = dynamic_cast<const skarda::IItem*>(held.get());
  if (itm == nullptr) {
    fout.write(uint8_t(RefNone));
    return;
  }
  const Item* it = static_cast<const Item*>(itm->user_ptr);
  if (it == nullptr || w == nullptr) {
    fout.write(uint8_t(RefItem), sym.name(), noId);
    return;
  }
  if (const uint32_t id = w->itmId(it); id != noId) {
    fout.write(uint8_t(RefItem), sym.name(), id);
    return;
  }
  // Carried: stored by class, as the first character in world order that carries one.
  for (uint32_t i = 0; i < w->npcCount(); ++i) {
    const Npc* holder = w->npcById(i);
    if (holder != nullptr && holder->itemCount(it->clsId()) > 0) {
      fout.write(uint8_t(RefHeld), sym.name(), i, uint32_t(it->clsId()));
      return;
    }
  }
  fout.write(uint8_t(RefItem), sym.name(), noId);
}

void GameScript::loadVar(Serialize& fin) {
  using T = skarda::DaedalusDataType;
  uint32_t count = 0;
  fin.read(count);
  fin.checkLeft(uint64_t(count) * sizeof(uint32_t));
  World* w = world();
  std::string name;
  for (uint32_t r = 0; r < count; ++r) {
    uint32_t kind = 0;
    fin.read(kind);
    if (kind == uint32_t(T::FLOAT) || kind == uint32_t(T::INT) || kind == uint32_t(T::STRING)) {
      uint32_t elements = 0;
      fin.read(name, elements);
      // Every element takes four bytes at least (a string its length).
      fin.checkLeft(uint64_t(elements) * 4);
      // Elements of a symbol the script lacks, or may not change, are read past all the same.
      skarda::DaedalusSymbol* sym = findSymbol(name);
      if (sym != nullptr && !isPlainVariable(*sym)) sym = nullptr;
      for (uint32_t i = 0; i < elements; ++i) {
        if (kind == uint32_t(T::FLOAT)) {
          float v = 0;
          fin.read(v);
          if (sym != nullptr) sym->set_float(v, elementIndex(*sym, i));
        } else if (kind == uint32_t(T::INT)) {
          int32_t v = 0;
          fin.read(v);
          if (sym != nullptr) sym->set_int(v, elementIndex(*sym, i));
        } else {
          std::string v;
          fin.read(v);
          if (sym != nullptr) sym->set_string(v, elementIndex(*sym, i));
        }
      }
      continue;
    }
    if (kind != uint32_t(T::INSTANCE)) continue;

    uint8_t ref = 0;
    fin.read(ref);
    if (ref == RefNone) continue;
    uint32_t id = 0, cls = 0;
    fin.read(name, id);
    if (ref == RefHeld) fin.read(cls);
    skarda::DaedalusSymbol* sym = findSymbol(name);
    if (sym == nullptr) continue;
    if (ref == RefNpc) {
      Npc* n = w != nullptr ? w->npcById(id) : nullptr;
      sym->set_instance(n != nullptr ? std::shared_ptr<skarda::DaedalusInstance>(npcRecord(*n)) : nullptr);
    } else if (ref == RefItem) {
      Item* it = w != nullptr ? w->itmById(id) : nullptr;
      sym->set_instance(it != nullptr ? std::shared_ptr<skarda::DaedalusInstance>(itemRecord(*it)) : nullptr);
    } else if (ref == RefHeld) {
      Npc* holder = w != nullptr ? w->npcById(id) : nullptr;
      if (holder == nullptr) continue;
      Item* it = holder->getItem(cls);
      sym->set_instance(it != nullptr ? std::shared_ptr<skarda::DaedalusInstance>(itemRecord(*it)) : nullptr);
    }
  }
}
