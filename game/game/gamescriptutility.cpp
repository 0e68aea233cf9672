/*
 * Carries out script calls that dress and animate characters, keep the quest log, play sounds,
 * create items and ask about objects in the world. Numbers from the script arrive as plain ints,
 * so most are checked before they become a size_t or an enum, where a negative one would turn into
 * a huge index or an undefined value. A character record that resolves to nothing makes a command
 * do nothing and a query give its default. Created items go to storeItem, and perc_setrange fills
 * the same range table that savePerc writes to a save.
 */
#include "gamescript.h"

#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/sound.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

// The model, utility, quest-log, sound and remaining externals of the script.

namespace {

// Milliseconds from midnight: 8:30 gives 28800000 + 1800000 = 30600000.
gtime dayTimeOf(int hour, int minute) {
  return gtime(hour) * 3600000 + gtime(minute) * 60000;
}

// Byte by byte, whatever the locale: the archives name their sounds in ASCII capitals.
std::string upperCase(std::string_view name) {
  std::string s(name);
  // Digits, punctuation and bytes outside a to z stay as they are: "door_01.wav" becomes
  // "DOOR_01.WAV".
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The largest stack one createinvitems call makes.
constexpr int maxItemsPerCall = 1000000;

}  // namespace

bool GameScript::hlp_isvalidnpc(std::shared_ptr<skarda::INpc> npc) {
  return findNpc(npc) != nullptr;
}

bool GameScript::hlp_isvaliditem(std::shared_ptr<skarda::IItem> item) {
  return findItem(item) != nullptr;
}

bool GameScript::hlp_isitem(std::shared_ptr<skarda::IItem> item, int instance) {
  const Item* it = findItem(item);
  // The sign test comes before the cast, so -1 never gets compared as a huge class index.
  return it != nullptr && instance >= 0 && it->clsId() == size_t(instance);
}

std::shared_ptr<skarda::INpc> GameScript::hlp_getnpc(int instance) {
  Npc* npc = instance >= 0 ? findNpcById(size_t(instance)) : nullptr;
  return npc != nullptr ? npc->hnpc : nullptr;
}

int GameScript::hlp_getinstanceid(std::shared_ptr<skarda::DaedalusInstance> instance) {
  // The -1 for no instance can be passed on: hlp_getnpc answers null to it and hlp_isitem false.
  return instance != nullptr ? int(instance->symbol_index()) : -1;
}

void GameScript::mdl_setvisual(std::shared_ptr<skarda::INpc> npc, std::string_view visual) {
  if (Npc* n = findNpc(npc)) n->setVisual(visual);
}

void GameScript::mdl_setvisualbody(std::shared_ptr<skarda::INpc> npc, std::string_view body, int bodyTex, int skin,
                                   std::string_view head, int headTex, int teethTex, int armor) {
  Npc* n = findNpc(npc);
  if (n == nullptr) return;
  // The order differs from the script's: setVisualBody takes the head and teeth textures first and
  // the two mesh names last. Swapped ints would still compile.
  n->setVisualBody(headTex, teethTex, bodyTex, skin, body, head);
  if (armor <= 0) return;
  // Added only if none is carried, so setting the same body again does not pile up armour.
  if (n->itemCount(size_t(armor)) == 0) n->addItem(size_t(armor), 1);
  n->useItem(size_t(armor), 255, true);
}

void GameScript::mdl_setmodelfatness(std::shared_ptr<skarda::INpc> npc, float fat) {
  if (Npc* n = findNpc(npc)) n->setFatness(fat);
}

void GameScript::mdl_applyoverlaymds(std::shared_ptr<skarda::INpc> npc, std::string_view overlay) {
  if (Npc* n = findNpc(npc)) n->addOverlay(overlay, 0);
}

void GameScript::mdl_applyoverlaymdstimed(std::shared_ptr<skarda::INpc> npc, std::string_view overlay, int ticks) {
  Npc* n = findNpc(npc);
  // A duration of 0 is what mdl_applyoverlaymds passes for an overlay without time limit, so a
  // timed call with 0 or less is dropped instead of becoming one.
  if (n != nullptr && ticks > 0) n->addOverlay(overlay, uint64_t(ticks));
}

void GameScript::mdl_removeoverlaymds(std::shared_ptr<skarda::INpc> npc, std::string_view overlay) {
  if (Npc* n = findNpc(npc)) n->delOverlay(overlay);
}

void GameScript::mdl_setmodelscale(std::shared_ptr<skarda::INpc> npc, float x, float y, float z) {
  if (Npc* n = findNpc(npc)) n->setScale(x, y, z);
}

void GameScript::mdl_startfaceani(std::shared_ptr<skarda::INpc> npc, std::string_view ani, float intensity,
                                  float time) {
  Npc* n = findNpc(npc);
  if (n == nullptr) return;
  // Through a saturated signed count: a negative time (the script's -1 for "for ever") wraps to a
  // very long duration without the undefined float-to-unsigned conversion.
  const double ms = double(time) * 1000.0;
  int64_t signedMs = 0;
  // NaN has to be caught first: it fails both comparisons below and would reach the integer cast,
  // which is undefined for it. The limits of 9.2e18 lie just inside the int64_t range of about
  // 9.22e18.
  if (std::isnan(ms))
    signedMs = 0;
  else if (ms >= 9.2e18)
    signedMs = INT64_MAX;
  else if (ms <= -9.2e18)
    signedMs = INT64_MIN;
  else
    signedMs = int64_t(ms);
  // A time of 1.5 arrives as 1500; -1 becomes -1000 and wraps to 2^64 - 1000.
  n->startFaceAnim(ani, intensity, uint64_t(signedMs));
}

void GameScript::log_createtopic(std::string_view topic, int section) {
  if (section != int(QuestLog::Section::Mission) && section != int(QuestLog::Section::Note)) return;
  quests.add(topic, QuestLog::Section(section));
}

void GameScript::log_settopicstatus(std::string_view topic, int status) {
  // Relies on Running being the lowest status and Obsolete the highest; a status added outside
  // these two would be ignored here.
  if (status < int(QuestLog::Status::Running) || status > int(QuestLog::Status::Obsolete)) return;
  quests.setStatus(topic, QuestLog::Status(status));
}

void GameScript::log_addentry(std::string_view topic, std::string_view entry) {
  quests.addEntry(topic, entry);
}

void GameScript::snd_play(std::string_view name) {
  // Under the AiFar2 policy both sound calls stay silent.
  if (aiProcessPolicy == NpcProcessPolicy::AiFar2) return;
  Morrak::inst()->emitGlobalSound(upperCase(name));
}

void GameScript::snd_play3d(std::shared_ptr<skarda::INpc> npc, std::string_view name) {
  if (aiProcessPolicy == NpcProcessPolicy::AiFar2) return;
  Npc* n   = findNpc(npc);
  World* w = world();
  if (n == nullptr || w == nullptr) return;
  Sound snd(*w, Sound::T_3D, upperCase(name), n->centerPosition(), 0, false);
  snd.play();
}

int GameScript::mob_hasitems(std::string_view tag, int cls) {
  const World* w = world();
  if (w == nullptr || cls < 0) return 0;
  // Capped before narrowing: a count of 3000000000 gives 2147483647 instead of a negative number.
  return int(std::min<size_t>(w->hasItems(tag, size_t(cls)), size_t(std::numeric_limits<int>::max())));
}

bool GameScript::wld_ismobavailable(std::shared_ptr<skarda::INpc> npc, std::string_view scheme) {
  Npc* n   = findNpc(npc);
  World* w = world();
  return n != nullptr && w != nullptr && w->availableMob(*n, scheme) != nullptr;
}

int GameScript::wld_getmobstate(std::shared_ptr<skarda::INpc> npc, std::string_view scheme) {
  Npc* n   = findNpc(npc);
  World* w = world();
  const Interactive* mob = n != nullptr && w != nullptr ? w->availableMob(*n, scheme) : nullptr;
  if (mob == nullptr) return -1;
  // Negative states are raised to 0, so -1 keeps the single meaning that no such object is
  // available.
  return std::max(mob->stateId(), int32_t(0));
}

void GameScript::ta_min(std::shared_ptr<skarda::INpc> npc, int startH, int startM, int stopH, int stopM, int state,
                        std::string_view waypoint) {
  if (Npc* n = findNpc(npc))
    n->addRoutine(dayTimeOf(startH, startM), dayTimeOf(stopH, stopM), ScriptFn(size_t(state)), waypoint);
}

void GameScript::perc_setrange(int perc, int range) {
  // The number indexes a fixed table of PerDist::count entries; anything outside it is ignored.
  if (perc < 0 || size_t(perc) >= PerDist::count) return;
  perceptionRanges.range[size_t(perc)] = range;
}

void GameScript::equipitem(std::shared_ptr<skarda::INpc> npc, int cls) {
  Npc* n = findNpc(npc);
  if (n == nullptr || cls < 0) return;
  // One is created only when the character has none; otherwise the carried one is used. Unlike the
  // armour in mdl_setvisualbody, class 0 is accepted.
  if (n->itemCount(size_t(cls)) == 0) n->addItem(size_t(cls), 1);
  n->useItem(size_t(cls), 255, true);
}

void GameScript::createinvitem(std::shared_ptr<skarda::INpc> npc, int cls) {
  Npc* n = findNpc(npc);
  if (n == nullptr || cls < 0) return;
  storeItem(n->addItem(size_t(cls), 1));
}

void GameScript::createinvitems(std::shared_ptr<skarda::INpc> npc, int cls, int amount) {
  Npc* n = findNpc(npc);
  if (n == nullptr || cls < 0 || amount <= 0) return;
  // Too large a request is cut, not refused: 5000000 creates 1000000. The message is written
  // before amount is overwritten, so it shows the number asked for.
  if (amount > maxItemsPerCall) {
    Vantor::Log::e("createinvitems: ", amount, " items in one call; creating ", maxItemsPerCall);
    amount = maxItemsPerCall;
  }
  storeItem(n->addItem(size_t(cls), size_t(amount)));
}

bool GameScript::infomanager_hasfinished() {
  // Without a window nothing can show a dialogue.
  const Morrak& game = *Morrak::inst();
  // An unset isNpcInDialogFn already makes the answer true, and isInDialog is then not asked.
  return !(game.isNpcInDialogFn && game.isInDialog());
}

void GameScript::exitsession() {
  owner.exitSession();
}
