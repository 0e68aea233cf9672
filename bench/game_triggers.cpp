// The level's trigger layer: delivering a tick's events by the world's linear scan over every
// trigger's name, next to a hash index of the names as the peer (kept out of the engine: the figure
// says whether the scan matters); a level's worth of curved, self-turning movers ticking; and the
// cut-scene camera's spline evaluated as often as a frame asks; and a mover's sound made under the
// world sound's lock, on a null audio driver.
#include "commandline.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/triggers/triggerrecords.h>
#include <sound/soundfx.h>
#include <sound/worldsound.h>
#include <vantor_kit/fakebackend.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>
#include <world/objects/sound.h>
#include <world/triggers/cscamera.h>
#include <world/triggers/movetrigger.h>
#include <world/world.h>

#include <skarda/vobs/camera.h>
#include <skarda/vobs/mover.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kTriggers = 2000;
constexpr int kEvents   = 100;
constexpr int kMovers   = 500;

std::string triggerName(int k) { return "TRIGGER_" + std::to_string(k); }

struct TriggerLevel {
  World world{"TRIGGERS.ZEN"};
  std::vector<std::shared_ptr<skarda::VTrigger>> records;
  std::vector<std::unique_ptr<game_kit::RecordingTrigger>> triggers;
  std::vector<TriggerEvent> events;
  std::vector<int> targets;

  TriggerLevel() {
    for (int k = 0; k < kTriggers; ++k) {
      records.push_back(game_kit::triggerRecord(triggerName(k), ""));
      triggers.push_back(std::make_unique<game_kit::RecordingTrigger>(nullptr, world, *records.back(), Vob::Static));
    }
    // Spread over the whole list, so the scan finds its targets early and late alike.
    for (int e = 0; e < kEvents; ++e) {
      targets.push_back((e * 7919) % kTriggers);
      events.emplace_back(triggerName(targets.back()), "", TriggerEvent::T_Trigger);
    }
  }

  // Only the targets' records, the same small cost in both variants.
  size_t clearReceived() {
    size_t n = 0;
    for (int k : targets) {
      n += triggers[size_t(k)]->received.size();
      triggers[size_t(k)]->received.clear();
    }
    return n;
  }
};

void deliveredAll(benchmark::State& state, size_t received, size_t ticks) {
  if (received != ticks * kEvents) state.SkipWithError("not every event reached its trigger");
}

void EventsByNameScan(benchmark::State& state) {
  TriggerLevel level;
  size_t received = 0, ticks = 0;
  for (auto _ : state) {
    for (const TriggerEvent& e : level.events) benchmark::DoNotOptimize(level.world.objects().execTriggerEvent(e));
    received += level.clearReceived();
    ++ticks;
  }
  deliveredAll(state, received, ticks);
  state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

void EventsByNameIndex(benchmark::State& state) {
  TriggerLevel level;
  std::unordered_multimap<std::string_view, AbstractTrigger*> index;
  for (auto& t : level.triggers) index.emplace(t->name(), t.get());
  size_t received = 0, ticks = 0;
  for (auto _ : state) {
    for (const TriggerEvent& e : level.events) {
      auto [lo, hi] = index.equal_range(e.target);
      for (auto it = lo; it != hi; ++it) it->second->processEvent(e);
    }
    received += level.clearReceived();
    ++ticks;
  }
  deliveredAll(state, received, ticks);
  state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}

skarda::AnimationSample key(float x, float y, float z, float turn) {
  skarda::AnimationSample s;
  s.position = {x, y, z};
  s.rotation = {std::cos(turn / 2), 0, std::sin(turn / 2), 0};  // w first
  return s;
}

// 500 looping movers on curved paths of five keys that turn themselves along their way, all
// running; one world tick of 16 ms each iteration.
void CurveMoversTick(benchmark::State& state) {
  World world("MOVERS.ZEN");
  std::vector<std::shared_ptr<skarda::VMover>> records;
  std::vector<std::unique_ptr<MoveTrigger>> movers;
  for (int k = 0; k < kMovers; ++k) {
    auto r                  = std::make_shared<skarda::VMover>();
    r->type                 = skarda::VirtualObjectType::zCMover;
    r->id                   = uint32_t(k + 1);
    r->vob_name             = "MOVER_" + std::to_string(k);
    r->max_activation_count = -1;
    r->start_enabled        = true;
    r->react_to_on_trigger  = true;
    r->behavior             = skarda::MoverBehavior::LOOP;
    r->lerp_mode            = skarda::MoverLerpType::CURVE;
    r->auto_rotate          = true;
    r->speed                = 0.5f + float(k % 7) * 0.1f;
    const float x0          = float(k) * 300.f;
    for (int i = 0; i < 5; ++i)
      r->keyframes.push_back(key(x0 + 100.f * float(i), 40.f * float(i % 2), 60.f * float(i * i % 3), 0.3f * float(i)));
    records.push_back(r);
    movers.push_back(std::make_unique<MoveTrigger>(nullptr, world, *r, Vob::Static));
    movers.back()->processEvent(TriggerEvent(r->vob_name, "", TriggerEvent::T_Trigger));
  }
  size_t running = 0;
  for (auto& m : movers) running += m->hasTicksEnabled() ? 1 : 0;
  if (running != size_t(kMovers)) {
    state.SkipWithError("not every mover started");
    return;
  }
  for (auto _ : state) {
    world.setTickCount(world.tickCount() + 16);
    for (auto& m : movers)
      if (m->hasTicksEnabled()) m->tick(16);
  }
  running = 0;
  for (auto& m : movers) running += m->hasTicksEnabled() ? 1 : 0;
  if (running != size_t(kMovers)) state.SkipWithError("a looping mover stopped");
  state.SetItemsProcessed(int64_t(state.iterations()) * kMovers);
}

std::shared_ptr<skarda::VCameraTrajectoryFrame> frame(float time, float x, float y, float z) {
  auto f                      = std::make_shared<skarda::VCameraTrajectoryFrame>();
  f->time                     = time;
  f->original_pose.columns[3] = {x, y, z, 1};
  return f;
}

// A 20-second flight over twelve keys, sampled at every millisecond in turn.
void CameraSplinePosition(benchmark::State& state) {
  std::vector<std::shared_ptr<skarda::VCameraTrajectoryFrame>> frames;
  for (int i = 0; i < 12; ++i)
    frames.push_back(frame(float(i) * 20.f / 11.f, 100.f * float(i), 50.f * float(i % 3), -30.f * float(i % 4)));
  const uint64_t duration = 20000;
  CsCamera::KbSpline spline(frames, duration, "BENCH_CAM");
  if (spline.keyframe.empty()) {
    state.SkipWithError("the spline has no keys");
    return;
  }
  uint64_t t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.position(t));
    t = (t + 1) % duration;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// The game instance a sound asks for its definition, over a work folder with one short wave.
struct SoundGame {
  SoundGame() {
    Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
    const auto wave = VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, 2205));
    folder.file("_work/sounds/MOVER.WAV", std::string_view(reinterpret_cast<const char*>(wave.data()), wave.size()));
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd    = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    device = std::make_unique<Vantor::Device>(backend);
    res    = std::make_unique<Resources>(*device);
    morrak = std::make_unique<Morrak>();
    morrak->setSoundFxBuilder(
        [](std::string_view, bool) { return SoundFx(Resources::loadSoundBuffer("MOVER.WAV")); });
  }
  game_kit::GameFolder folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> morrak;
};

// A regular sound beside the listener, made and dropped: the definition lookup, the voice on the
// device and its registration under the lock, as a mover does at each start and stop.
void SoundCreationUnderLock(benchmark::State& state) {
  SoundGame game;
  World world("SOUND.ZEN");
  world.sound().plPos = {0, 0, 0};
  {
    Sound probe(world, Sound::T_Regular, "MOVER_SFX", {10, 0, 0}, 0, false);
    if (probe.isEmpty()) {
      state.SkipWithError("no sound was made");
      return;
    }
  }
  for (auto _ : state) {
    Sound s(world, Sound::T_Regular, "MOVER_SFX", {10, 0, 0}, 0, false);
    benchmark::DoNotOptimize(s);
    // The world's tick would drop it once finished; here the table is kept at one entry.
    std::lock_guard guard(world.sound().sync);
    world.sound().effect.clear();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(EventsByNameScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(EventsByNameIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveMoversTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraSplinePosition);
BENCHMARK(SoundCreationUnderLock)->Unit(benchmark::kMicrosecond);
