/*
 * Builds the script's dialogue entries and drives conversations with them. initDialogs turns the
 * C_INFO instances into records, dialogChoices filters these into a sorted list, exec runs a
 * picked choice, and updateDialog lists the sub-choices a record holds, which scripts add through
 * info_addchoice. What a character has heard is kept in dlgKnownInfos as pairs of character and
 * entry symbol index; exec fills it and the filter reads it. Choices carry a raw pointer to their
 * record, which is why a reload retires the old records and does not free them.
 */
#include "gamescript.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/info.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

void GameScript::initDialogs() {
  loadDialogOU();
  // Choices the dialogue window holds point at the old records: those stay alive with the binding.
  for (auto& rec : dialogsInfo) retiredInfos.push_back(std::move(rec));
  // The moved-from pointers are null by now, and the loops over dialogsInfo dereference without a
  // test.
  dialogsInfo.clear();
  vm.enumerate_instances_by_class_name("C_INFO", [this](skarda::DaedalusSymbol& sym) {
    auto rec = std::make_shared<skarda::IInfo>();
    vm.allocate_instance(rec, &sym);
    // A faulting initialiser leaves the entry with what it set; the lenient handler logged it.
    try {
      runInitialiser(rec, &sym);
    } catch (const std::exception& e) {
      Vantor::Log::e("dialogue entry ", sym.name(), ": ", e.what());
    }
    dialogsInfo.push_back(std::move(rec));
  });
}

void GameScript::sortChoices(std::vector<DlgChoice>& v) {
  // Ascending by sort, then by function index: (5, fn 200), (1, fn 300), (5, fn 100) come out as
  // fn 300, 100, 200. Choices equal in both keep their order.
  std::stable_sort(v.begin(), v.end(), [](const DlgChoice& a, const DlgChoice& b) {
    if (a.sort != b.sort) return a.sort < b.sort;
    return a.scriptFn < b.scriptFn;
  });
}

// With includeImp set, the first pass takes entries whose important is 1, and a second takes those
// with 0 only if the first found none. Without it a single pass over the ordinary entries is made.
// A missing character gives an empty list.
std::vector<GameScript::DlgChoice> GameScript::dialogChoices(std::shared_ptr<skarda::INpc> player,
                                                             std::shared_ptr<skarda::INpc> npc,
                                                             const std::vector<uint32_t>& except, bool includeImp) {
  std::vector<DlgChoice> ret;
  if (player == nullptr || npc == nullptr) return ret;
  ScopeVar self(*vm.global_self(), npc);
  ScopeVar other(*vm.global_other(), player);

  std::vector<skarda::IInfo*> own;
  for (auto& info : dialogsInfo)
    if (info->npc == int32_t(npc->symbol_index())) own.push_back(info.get());

  const auto excepted = [&except](int32_t fn) {
    return std::find(except.begin(), except.end(), uint32_t(fn)) != except.end();
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (skarda::IInfo* info : own) {
      if (info->important != int32_t(includeImp)) continue;
      const bool known = doesNpcKnowInfo(*player, info->symbol_index());
      if (known && info->permanent == 0) continue;
      const bool imp  = info->important != 0;
      const bool perm = info->permanent != 0;
      // A known entry that got this far is permanent, so both halves come down to important and
      // permanent. The except list holds back just those; an important entry that is not permanent
      // is offered even if it is listed.
      if ((known && imp) || (!known && imp && perm))
        if (excepted(info->information)) continue;
      if (info->condition != 0) {
        // An entry with no condition, or one whose symbol is not found, is offered. A condition
        // that throws leaves passed at 0 and hides its entry.
        if (const skarda::DaedalusSymbol* cond = findSymbol(size_t(uint32_t(info->condition)))) {
          int passed = 0;
          try {
            passed = vm.call_function<int>(cond);
          } catch (const std::exception& e) {
            Vantor::Log::e("dialogue condition ", cond->name(), ": ", e.what());
          }
          if (passed == 0) continue;
        }
      }
      ret.push_back({info->description, info->nr, uint32_t(info->information), info->trade != 0, info});
    }
    // Nothing important to say: offer the ordinary entries instead.
    if (!ret.empty() || !includeImp || own.empty()) break;
    includeImp = false;
  }
  sortChoices(ret);
  return ret;
}

std::vector<GameScript::DlgChoice> GameScript::updateDialog(const DlgChoice& dlg, Npc& player, Npc& npc) {
  std::vector<DlgChoice> ret;
  if (dlg.handle == nullptr) return ret;
  ScopeVar self(*vm.global_self(), npc.hnpc);
  ScopeVar other(*vm.global_other(), player.hnpc);
  const skarda::IInfo& info = *dlg.handle;
  // The position serves as sort key, so sub-choices keep the order of the record's list. They
  // carry the same handle, through which exec finds the list again.
  for (size_t i = 0; i < info.choices.size(); ++i)
    ret.push_back({info.choices[i].text, int32_t(i), uint32_t(info.choices[i].function), false, dlg.handle});
  sortChoices(ret);
  return ret;
}

void GameScript::exec(const DlgChoice& dlg, Npc& player, Npc& npc) {
  ScopeVar self(*vm.global_self(), npc.hnpc);
  ScopeVar other(*vm.global_other(), player.hnpc);
  if (&player != &npc) player.stopAnim("");
  if (skarda::IInfo* info = dlg.handle) {
    // The function tells the two kinds of choice apart: the entry's own function marks the entry
    // as known, while another one belongs to a sub-choice, and every sub-choice with that function
    // is removed.
    if (uint32_t(info->information) == dlg.scriptFn) {
      // Known before it runs: the entry's own function already sees it so.
      if (player.hnpc != nullptr) dlgKnownInfos.emplace(player.hnpc->symbol_index(), info->symbol_index());
    } else {
      // Gone before its function runs, which may offer it again.
      auto& ch = info->choices;
      ch.erase(std::remove_if(ch.begin(), ch.end(),
                              [&dlg](const skarda::IInfoChoice& c) { return uint32_t(c.function) == dlg.scriptFn; }),
               ch.end());
    }
  }
  const skarda::DaedalusSymbol* fn = findSymbol(size_t(dlg.scriptFn));
  if (fn == nullptr) return;
  try {
    vm.call_function<skarda::IgnoreReturnValue>(fn);
  } catch (const std::exception& e) {
    Vantor::Log::e("dialogue function ", fn->name(), ": ", e.what());
  }
}

bool GameScript::doesNpcKnowInfo(const skarda::INpc& npc, size_t infoInstance) const {
  return dlgKnownInfos.count({npc.symbol_index(), infoInstance}) > 0;
}

void GameScript::setNpcInfoKnown(const skarda::INpc& npc, const skarda::IInfo& info) {
  dlgKnownInfos.emplace(npc.symbol_index(), info.symbol_index());
}

skarda::IInfo* GameScript::findInfo(size_t id) {
  skarda::DaedalusSymbol* sym = findSymbol(id);
  if (sym == nullptr || sym->type() != skarda::DaedalusDataType::INSTANCE) return nullptr;
  // An instance symbol may hold a record of another class or none; the cast gives null for both,
  // and the callers then do nothing.
  return dynamic_cast<skarda::IInfo*>(sym->get_instance().get());
}

void GameScript::info_addchoice(int infoInstance, std::string_view text, int func) {
  // Going through uint32_t keeps a negative index within 32 bits: -1 becomes 4294967295 and is not
  // sign-extended to the full width of size_t.
  if (skarda::IInfo* info = findInfo(size_t(uint32_t(infoInstance))))
    info->add_choice(skarda::IInfoChoice{std::string(text), func});
}

void GameScript::info_clearchoices(int infoInstance) {
  if (skarda::IInfo* info = findInfo(size_t(uint32_t(infoInstance)))) info->choices.clear();
}

bool GameScript::npc_knowsinfo(std::shared_ptr<skarda::INpc> npc, int infoInstance) {
  if (findNpc(npc) == nullptr) return false;
  return doesNpcKnowInfo(*npc, size_t(uint32_t(infoInstance)));
}
