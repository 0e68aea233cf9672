#pragma once
// The fixture level of the trigger-save target and its seeds: one object of each saved trigger
// kind, built from records as a world file would give them, with the receivers they address.


#include <world/triggers/abstracttrigger.h>
#include <world/vob.h>
#include <world/world.h>

#include <skarda/vobs/camera.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/trigger.h>

#include <game_kit/triggers/triggerrecords.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/entryrest.h>
#include <game/serialize.h>
#include <Vantor/io/memreader.h>

#include <exception>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace TriggerSaveKit {

inline skarda::AnimationSample key(float x, float y = 0, float z = 0) {
  skarda::AnimationSample s;
  s.position = {x, y, z};
  s.rotation = {1, 0, 0, 0};
  return s;
}

inline std::shared_ptr<skarda::VCameraTrajectoryFrame> frame(float time, float x, float y = 0) {
  auto f                      = std::make_shared<skarda::VCameraTrajectoryFrame>();
  f->time                     = time;
  f->original_pose.columns[3] = {x, y, 0, 1};
  return f;
}

template <class T>
std::shared_ptr<T> record(skarda::VirtualObjectType k, uint32_t id, const char* name, const char* target) {
  auto base = game_kit::triggerRecord(name, target, {-50, -50, -50}, {50, 50, 50});
  auto r    = std::make_shared<T>();
  if constexpr (std::is_base_of_v<skarda::VTrigger, T>) {
    static_cast<skarda::VTrigger&>(*r) = *base;
  } else {
    r->vob_name = name;
    r->bbox     = base->bbox;
  }
  r->type = k;
  r->id   = id;
  return r;
}

// The kinds whose save the target reads, in the order the first input byte picks them.
inline std::vector<std::shared_ptr<skarda::VirtualObject>> records() {
  using K = skarda::VirtualObjectType;
  std::vector<std::shared_ptr<skarda::VirtualObject>> out;
  out.push_back(record<skarda::VTrigger>(K::zCTrigger, 10, "PLAIN", "AIM"));

  auto mover       = record<skarda::VMover>(K::zCMover, 11, "DOOR", "AIM");
  mover->behavior  = skarda::MoverBehavior::TOGGLE;
  mover->speed     = 1;
  mover->lerp_mode = skarda::MoverLerpType::CURVE;
  mover->auto_rotate = true;
  mover->stay_open_time_sec = 0.05f;
  for (int i = 0; i < 3; ++i) mover->keyframes.push_back(key(100.f * float(i), 10.f * float(i)));
  out.push_back(mover);

  auto keys      = record<skarda::VMover>(K::zCMover, 12, "WHEEL", "AIM");
  keys->behavior = skarda::MoverBehavior::SINGLE_KEYS;
  keys->speed    = 2;
  keys->lerp_mode = skarda::MoverLerpType::LINEAR;
  for (int i = 0; i < 4; ++i) keys->keyframes.push_back(key(50.f * float(i)));
  out.push_back(keys);

  auto list     = record<skarda::VTriggerList>(K::zCTriggerList, 13, "LIST", "");
  list->mode    = skarda::TriggerBatchMode::NEXT;
  list->targets = {{"AIM", 0}, {"DOOR", 1}, {"MASTER", 0}};
  out.push_back(list);

  auto master            = std::make_shared<skarda::VCodeMaster>();
  master->type           = K::zCCodeMaster;
  master->id             = 14;
  master->vob_name       = "MASTER";
  master->target         = "AIM";
  master->failure_target = "DOOR";
  master->ordered        = true;
  master->slaves         = {"PLAIN", "LIST", "AIM"};
  out.push_back(master);

  auto pfx            = record<skarda::VParticleEffectController>(K::zCPFXController, 15, "FIRE", "");
  pfx->kill_when_done = true;
  pfx->pfx_name       = "MISSING.PFX";
  out.push_back(pfx);

  auto cam               = std::make_shared<skarda::VCutsceneCamera>();
  cam->type              = K::zCCSCamera;
  cam->id                = 16;
  cam->vob_name          = "CAM";
  cam->total_duration    = 2;
  cam->trajectory_frames = {frame(0, 0), frame(1, 100), frame(2, 100, 50)};
  cam->target_frames     = {frame(0, 0, -100)};
  cam->position_count    = 3;
  cam->target_count      = 1;
  out.push_back(cam);

  out.push_back(record<skarda::VTouchDamage>(K::oCTouchDamage, 17, "SPIKES", ""));

  // The kinds that save only the common trigger state, each with what it does on an event.
  auto control     = record<skarda::VMoverController>(K::zCMoverController, 18, "CONTROL", "");
  control->target  = "WHEEL";
  control->message = skarda::MoverMessageType::NEXT;
  out.push_back(control);

  auto filter          = record<skarda::VMessageFilter>(K::zCMessageFilter, 19, "FILTER", "");
  filter->target       = "AIM";
  filter->on_trigger   = skarda::MessageFilterAction::TOGGLE;
  filter->on_untrigger = skarda::MessageFilterAction::TRIGGER;
  out.push_back(filter);

  auto script      = record<skarda::VTriggerScript>(K::oCTriggerScript, 20, "SCRIPT", "AIM");
  script->function = "NO_SUCH_FUNCTION";
  out.push_back(script);

  auto start       = record<skarda::VTriggerWorldStart>(K::zCTriggerWorldStart, 21, "START", "");
  start->target    = "LIST";
  start->fire_once = true;
  out.push_back(start);

  auto exit        = record<skarda::VTriggerChangeLevel>(K::oCTriggerChangeLevel, 22, "EXIT", "");
  exit->level_name = "OTHER.ZEN";
  exit->start_vob  = "WP_START";
  out.push_back(exit);

  auto quake       = record<skarda::VEarthquake>(K::zCEarthquake, 23, "QUAKE", "");
  quake->radius    = 1000;
  quake->duration  = 0.5f;
  quake->amplitude = {1, 2, 3};
  out.push_back(quake);
  return out;
}

// The receivers and relays of the level, every one made by the world runtime's object factory.
struct Level {
  World w{"FUZZ.ZEN"};
  std::vector<std::shared_ptr<skarda::VirtualObject>> recs = records();
  std::shared_ptr<skarda::VTrigger> aimRec = game_kit::triggerRecord("AIM", "");
  std::vector<std::unique_ptr<Vob>> objs;

  Level() {
    aimRec->id = 9;
    objs.push_back(Vob::load(nullptr, w, *aimRec, Vob::Static));
    for (auto& r : recs) objs.push_back(Vob::load(nullptr, w, *r, Vob::Static));
  }
  ~Level() {
    // The objects leave before the world that registered them.
    while (!objs.empty()) objs.pop_back();
  }
  size_t kinds() const { return recs.size(); }
  Vob& pick(size_t k) { return *objs[1 + k % recs.size()]; }
};

// The bytes of the object's own entry in a save of it, after its type byte. The archive around
// them is not compared: it stamps each entry with the time of writing.
inline std::vector<uint8_t> entryBytes(World& w, Vob& v) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { v.save(s); });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  if (!fin.setEntry("worlds/", w.name(), "/mobsi/", v.vobObjectID, "/data")) return {};
  uint8_t type = 0;
  fin.read(type);
  return SavesKit::entryRest(fin);
}

}  // namespace TriggerSaveKit
