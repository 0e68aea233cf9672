// The character's save record: "/data" with the record's fields, "/visual" and "/inventory".
#include "npc.h"

#include "game/gamescript.h"
#include "game/serialize.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <skarda/addon/npc.h>
#include <skarda/vm.h>

#include <stdexcept>

namespace {
// Save versions at which fields of the record appeared.
constexpr uint16_t withTorch        = 37;
constexpr uint16_t withLookAt       = 42;
// A field newer than the save is not read at all; reading it would shift everything after it.
constexpr uint16_t withManaInvested = 45;
constexpr uint16_t withFallbackName = 52;
// Headings were stored turned by 90 degrees up to this version.
constexpr uint16_t lastTurnedAngle = 54;

// A stored walk mode with a bit outside this set is replaced by running on load.
constexpr uint8_t walkBits = WM_Walk | WM_Sneak | WM_Water | WM_Swim | WM_Dive;

// Both ranges are contiguous in the enum, so a stored byte is checked before it is cast to
// CastState.
bool isCastLevel(uint8_t v) {
  return v == Npc::CS_NoCast || v == Npc::CS_Finalize || (v >= Npc::CS_Invest_0 && v <= Npc::CS_Emit_Last);
}

// The record of a script character as Serialize writes it, read without binding it to a script:
// a world without a game script still carries its characters through a save.
void readDetached(Serialize& fin, skarda::INpc& n, size_t& symbol) {
  uint32_t sym = 0, type = 0, flags = 0;
  // The order and types here must match writeDetached exactly; the stream is read by position.
  fin.read(sym, n.id, n.name, n.slot, n.effect, type, flags);
  // The symbol is stored in 32 bits, so its "none" value has to be widened by hand: 4294967295
  // becomes size_t(-1), not a valid-looking index.
  symbol  = sym == uint32_t(-1) ? size_t(-1) : size_t(sym);
  n.type  = skarda::NpcType(type);
  n.flags = skarda::NpcFlag(flags);
  fin.read(n.attribute, n.hitchance, n.protection, n.damage);
  fin.read(n.damage_type, n.guild, n.level, n.mission);
  fin.read(n.fight_tactic, n.weapon, n.voice, n.voice_pitch, n.body_mass, n.daily_routine, n.start_aistate);
  fin.read(n.spawnpoint, n.spawn_delay, n.senses, n.senses_range, n.aivar, n.wp);
  fin.read(n.exp, n.exp_next, n.lp, n.bodystate_interruptable_override, n.no_focus);
}
// The same record for an instance no script has initialised: the symbol it was made for leads.
void writeDetached(Serialize& fout, const skarda::INpc& n, size_t symbol) {
  // An index that does not fit 32 bits, size_t(-1) included, is stored as "none".
  fout.write(symbol <= uint32_t(-1) ? uint32_t(symbol) : uint32_t(-1), n.id, n.name, n.slot, n.effect,
             uint32_t(n.type), uint32_t(n.flags));
  fout.write(n.attribute, n.hitchance, n.protection, n.damage);
  fout.write(n.damage_type, n.guild, n.level, n.mission);
  fout.write(n.fight_tactic, n.weapon, n.voice, n.voice_pitch, n.body_mass, n.daily_routine, n.start_aistate);
  fout.write(n.spawnpoint, n.spawn_delay, n.senses, n.senses_range, n.aivar, n.wp);
  fout.write(n.exp, n.exp_next, n.lp, n.bodystate_interruptable_override, n.no_focus);
}
}  // namespace

// Writes fields in the exact order load reads them; a new field needs a version constant and a
// matching check in load. The instance must exist, as it is dereferenced at once.
void Npc::save(Serialize& fout, size_t id, std::string_view directory) const {
  fout.setEntry("worlds/", fout.worldName(), directory, id, "/data");
  if (hnpc->symbol_index() != uint32_t(-1))
    fout.write(*hnpc);
  else
    writeDetached(fout, *hnpc, instance);
  fout.write(body, head);
  fout.write(vHead, vTeeth, bdColor, vColor);
  fout.write(bdFatness);
  fout.write(x, y, z, angle);
  fout.write(sz);
  fout.write(wlkMode);
  fout.write(trGuild);
  fout.write(talentsSk, talentsVl);
  fout.write(refuseTalkMilis);
  fout.write(permAttitude, tmpAttitude);
  fout.write(perceptionTime, perceptionNextTime);
  // No count is stored, so the length of the perception array is part of the format.
  for (const Perc& p : perception) fout.write(p.func);
  fout.write(uint8_t(lastHitType));
  fout.write(lastHitSpell);
  // Anything from 4294967295 up is stored as the 32-bit "none", which load turns back into
  // uint64_t(-1).
  fout.write(currentSpellCast > 4294967294u ? uint32_t(-1) : uint32_t(currentSpellCast));
  fout.write(uint8_t(castLevel));
  fout.write(castNextTime);
  fout.write(manaInvested, aiExpectedInvest);
  fout.write(spellInfo);
  fout.write(uint8_t(transformSpl != nullptr ? 1 : 0));
  if (transformSpl != nullptr) transformSpl->save(fout);
  saveAiState(fout);
  fout.write(currentInteract);
  fout.write(currentOther, currentVictim);
  fout.write(currentLookAt);
  fout.write(currentLookAtNpc, currentTarget, nearestEnemy);
  fout.write(go2.npc, uint8_t(go2.flag), go2.wp, go2.pos);
  fout.write(currentFp);
  fout.write(currentFpLock);
  wayPath.save(fout);
  mvAlgo.save(fout);
  fghAlgo.save(fout);
  fout.write(lastEventTime);
  fout.write(angleY, runAng);
  fout.write(invTorch, isUsingTorch());
  // The capsule can stand elsewhere than the character, so its own position is kept; without a
  // capsule the character's stands in.
  fout.write(physic.isEmpty() ? position() : physic.position());

  fout.setEntry("worlds/", fout.worldName(), directory, id, "/visual");
  visual.save(fout, *this);

  // Selected always, so the entry exists; an ordinary character's empty inventory stays empty.
  fout.setEntry("worlds/", fout.worldName(), directory, id, "/inventory");
  if (!invent.isEmpty() || id == size_t(-1)) invent.save(fout);
}

void Npc::saveAiState(Serialize& fout) const {
  fout.write(aniWaitTime, waitTime, faiWaitTime, outWaitTime);
  fout.write(uint8_t(aiPolicy));
  fout.write(aiState.funcIni, aiState.funcLoop, aiState.funcEnd);
  // The end time goes through int64_t here and in loadAiState, so both sides agree on its width.
  fout.write(aiState.sTime, int64_t(aiState.eTime), aiState.started, aiState.loopNextTime);
  fout.write(aiPrevState);
  aiQueue.save(fout);
  aiQueueOverlay.save(fout);
  fout.write(uint32_t(routines.size()));
  for (const Routine& r : routines) {
    fout.write(int64_t(r.start), int64_t(r.end), r.callback, r.point);
    fout.write(r.fallbackName);
  }
}

// A saved function is a bare symbol index. One past the end of the current script's table, or any
// index without a script, becomes an empty function instead of being called later.
ScriptFn Npc::validScriptFn(ScriptFn fn) const {
  const GameScript* script = owner.script();
  if (script == nullptr || fn.ptr >= script->symbolsCount()) return ScriptFn();
  return fn;
}

// Restores the record in three stages: the data fields, then the visual, then the inventory. The
// script instance is bound early, and the state that needs a model, such as the torch and the
// capsule, is applied after the visual is loaded.
void Npc::load(Serialize& fin, size_t id, std::string_view directory) {
  fin.setEntry("worlds/", fin.worldName(), directory, id, "/data");
  GameScript* script = owner.script();
  const uint16_t ver = fin.version();

  hnpc           = std::make_shared<skarda::INpc>();
  hnpc->user_ptr = this;
  if (script != nullptr) {
    fin.readNpc(script->getVm(), hnpc);
    // Set again after the read, so the instance points back to this character whatever the read
    // left there.
    hnpc->user_ptr = this;
    instance       = hnpc->symbol_index() != uint32_t(-1) ? size_t(hnpc->symbol_index()) : size_t(-1);
  } else {
    readDetached(fin, *hnpc, instance);
  }
  fin.read(body, head);
  fin.read(vHead, vTeeth, bdColor, vColor);
  fin.read(bdFatness);
  // The script sees the loaded values through its symbol from here on.
  bindScriptSymbol();

  fin.read(x, y, z, angle);
  fin.read(sz);
  uint8_t walk = 0;
  fin.read(walk);
  // One unknown bit discards the whole value: a known bit combined with an unknown one gives
  // WM_Run, not the known part.
  wlkMode = (walk & ~walkBits) == 0 ? WalkBit(walk) : WM_Run;
  fin.read(trGuild);
  fin.read(talentsSk, talentsVl);
  fin.read(refuseTalkMilis);
  // The position, angle and size were written directly, so the cached transform has to be marked
  // stale.
  durtyTranform = TR_Pos | TR_Rot | TR_Scale;
  // An angle of 120 from version 54 becomes 30; from version 55 on it is taken as stored.
  if (ver <= lastTurnedAngle) angle -= 90;

  fin.read(permAttitude, tmpAttitude);
  fin.read(perceptionTime, perceptionNextTime);
  for (Perc& p : perception) {
    fin.read(p.func);
    p.func = validScriptFn(p.func);
  }
  uint8_t hitType = 0;
  fin.read(hitType);
  lastHitType = char(hitType);
  fin.read(lastHitSpell);
  uint32_t spell = 0;
  fin.read(spell);
  // Undoes the narrowing in save: 4294967295 means no spell and is widened to the 64-bit "none".
  currentSpellCast = spell == uint32_t(-1) ? uint64_t(-1) : uint64_t(spell);
  uint8_t cast = 0;
  fin.read(cast);
  castLevel = isCastLevel(cast) ? CastState(cast) : CS_NoCast;
  fin.read(castNextTime);
  if (ver >= withManaInvested) fin.read(manaInvested, aiExpectedInvest);
  fin.read(spellInfo);

  uint8_t transformed = 0;
  fin.read(transformed);
  transformSpl.reset();
  if (transformed == 1) {
    // The backup record can only be read through the script's machine, so loading stops here
    // instead of continuing at the wrong place in the stream.
    if (script == nullptr) throw std::runtime_error("a transformed character needs the game script to load");
    transformSpl = std::make_unique<TransformBack>(*this, script->getVm(), fin);
    // Reading the backup bound its symbol to the backup; a record of the same instance as the
    // live one must not leave the script looking at the copy.
    bindScriptSymbol();
  }

  loadAiState(fin);

  fin.read(currentInteract);
  fin.read(currentOther, currentVictim);
  if (ver >= withLookAt) fin.read(currentLookAt);
  fin.read(currentLookAtNpc, currentTarget, nearestEnemy);
  uint8_t goFlag = 0;
  fin.read(go2.npc, goFlag, go2.wp, go2.pos);
  go2.flag = GoToHint(goFlag);
  // A walk into an enemy's range is not resumed; an unknown kind of walk is none.
  if (goFlag == GT_Enemy || goFlag == GT_EnemyG || goFlag > GT_Flee) go2.clear();
  fin.read(currentFp);
  fin.read(currentFpLock);
  wayPath.load(fin);
  mvAlgo.load(fin);
  fghAlgo.load(fin);
  fin.read(lastEventTime);
  fin.read(angleY, runAng);
  bool torch = false;
  // Saves older than this leave the local false, so no torch is lit below.
  if (ver >= withTorch) fin.read(invTorch, torch);
  Vantor::Vec3 capsule;
  // Read into a local while "/data" is still selected, and given to the capsule only after the
  // visual is loaded.
  fin.read(capsule);

  fin.setEntry("worlds/", fin.worldName(), directory, id, "/visual");
  visual.load(fin, *this);
  if (!physic.isEmpty()) physic.setPosition(capsule);
  setVisualBody(vHead, vTeeth, bdColor, vColor, body, head);
  // A save without this entry leaves the inventory as it was.
  if (fin.setEntry("worlds/", fin.worldName(), directory, id, "/inventory")) invent.load(fin, *this);
  updateAnimation(0, true);
  // The toggle would put out a torch that is already in use, hence the second test.
  if (torch && !isUsingTorch()) toggleTorch();
  const bool deadNow = isDead() || (script != nullptr && script->isDead(*this));
  // A dead character keeps its capsule's restored position, but the capsule is switched off.
  if (deadNow && !physic.isEmpty()) physic.setEnable(false);
}

// Points the script's global instance symbol at this character's record. It does nothing without a
// script, for an instance with no symbol, or when the symbol is not an instance.
void Npc::bindScriptSymbol() {
  GameScript* script = owner.script();
  if (script == nullptr || hnpc->symbol_index() == uint32_t(-1)) return;
  if (skarda::DaedalusSymbol* sym = script->findSymbol(size_t(hnpc->symbol_index())))
    if (sym->type() == skarda::DaedalusDataType::INSTANCE) sym->set_instance(hnpc);
}

void Npc::loadAiState(Serialize& fin) {
  const NpcProcessPolicy constructed = aiPolicy;
  fin.read(aniWaitTime, waitTime, faiWaitTime, outWaitTime);
  uint8_t policy = 0;
  fin.read(policy);
  // A policy byte beyond the last known value keeps the policy the character had before loading.
  aiPolicy = policy <= uint8_t(NpcProcessPolicy::AiFar2) ? NpcProcessPolicy(policy) : constructed;

  aiState = AiState();
  fin.read(aiState.funcIni, aiState.funcLoop, aiState.funcEnd);
  aiState.funcIni  = validScriptFn(aiState.funcIni);
  aiState.funcLoop = validScriptFn(aiState.funcLoop);
  aiState.funcEnd  = validScriptFn(aiState.funcEnd);
  int64_t eTime = 0;
  fin.read(aiState.sTime, eTime, aiState.started, aiState.loopNextTime);
  aiState.eTime = eTime;
  fin.read(aiPrevState);
  aiPrevState = validScriptFn(aiPrevState);
  aiQueue.load(fin);
  aiQueueOverlay.load(fin);

  uint32_t count = 0;
  fin.read(count);
  // Two times, a function and a point name's length at the least.
  fin.checkLeft(uint64_t(count) * (8 + 8 + 4 + 4));
  // The check above comes before the resize, so a damaged count fails early: 1000 routines need at
  // least 24000 bytes left.
  routines.clear();
  routines.resize(count);
  for (Routine& r : routines) {
    int64_t start = 0, end = 0;
    fin.read(start, end, r.callback, r.point);
    r.start    = start;
    r.end      = end;
    r.callback = validScriptFn(r.callback);
    // In older saves the name is not in the stream, and the freshly made routine keeps its
    // default.
    if (fin.version() >= withFallbackName) fin.read(r.fallbackName);
  }
}

void Npc::postValidate() {
  // The object itself is asked, so this belongs after the world's objects have been loaded; a link
  // it does not confirm is dropped.
  if (currentInteract != nullptr && !currentInteract->isAttached(*this)) currentInteract = nullptr;
}
