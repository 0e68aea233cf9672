#include "spellidcheck.h"

#include "game/gamescript.h"

#include <Vantor/utility/log.h>
#include <skarda/script_symbol.h>

#include <map>
#include <mutex>
#include <set>

namespace {

std::mutex reportedSync;
std::map<const GameScript*, std::set<int32_t>> reported;

}  // namespace

bool SpellIdCheck::known(GameScript& script, int32_t id) {
  const skarda::DaedalusSymbol* names = script.findSymbol("spellFxInstanceNames");
  const uint32_t count                = names != nullptr ? names->count() : 0;
  // The symbol takes a 16-bit element index: compare the whole id first, so -1 or 65536 never
  // reads another spell's name.
  if (id >= 0 && id <= 0xFFFF && uint32_t(id) < count) return true;
  std::lock_guard guard(reportedSync);
  if (reported[&script].insert(id).second)
    Vantor::Log::e("spell id ", int64_t(id), " is outside the script's table of ", uint64_t(count),
                   " spells; it does nothing");
  return false;
}

void SpellIdCheck::forget(const GameScript& script) {
  std::lock_guard guard(reportedSync);
  reported.erase(&script);
}
