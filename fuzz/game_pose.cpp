// Drives a pose and its animation solver over a fixed small model whose S_HOSTILE sequence plays a
// MAN file from the input, then loads a pose record and a solver record from the input. A reader
// error of the serializer (std::runtime_error) or of the MAN reader is an expected outcome; a
// crash, hang or sanitizer report is not.
//
// Input: three u32-length-prefixed blocks (the MAN file, the pose record, the solver record), then
// operations, one selector byte and its argument bytes each.
#include "default_flags.h"
#include "game_pose_ops.h"

#include "game/serialize.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <game_kit/saves/archives.h>
#include <skarda/errors.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

const game_kit::PoseModel* current[2] = {};

const Skeleton* byName(std::string_view name) {
  for (const auto* m : current)
    if (m != nullptr && m->skeleton()->name() == name) return m->skeleton();
  return nullptr;
}

// The models that do not depend on the input, made once: they are only read (a sequence lookup
// remembers its last answer, which changes no result).
const game_kit::PoseModel& plainModel() {
  static const auto* m = new game_kit::PoseModel(pose_fuzz::specs(), pose_fuzz::hierarchy(), "HUM");
  return *m;
}

const game_kit::PoseModel& overlayModel() {
  static const auto* m = new game_kit::PoseModel(pose_fuzz::specs(), pose_fuzz::hierarchy(), "OVERLAY");
  return *m;
}

using ManFiles = std::vector<std::pair<std::string, std::vector<std::byte>>>;

// The MAN files of the plain model, written once: every input's model reads them anew, but writing
// them cost as much as reading them.
const ManFiles& plainMans() {
  static const ManFiles files = [] {
    ManFiles out;
    const auto h = pose_fuzz::hierarchy();
    for (const auto& a : pose_fuzz::specs()) {
      // As the model counts a sequence's nodes.
      const uint32_t nodes = a.nodes != 0           ? a.nodes
                             : !a.nodeIndex.empty() ? uint32_t(a.nodeIndex.size())
                                                    : uint32_t(h.nodes.size());
      out.emplace_back("HUM-" + a.name + ".MAN", game_kit::PoseModel::man(a, nodes));
    }
    return out;
  }();
  return files;
}

// The model whose S_HOSTILE plays the input's MAN file; null when the file is refused.
std::unique_ptr<game_kit::PoseModel> hostileModel(const std::vector<std::byte>& man) {
  ManFiles files = plainMans();
  for (auto& [name, bytes] : files)
    if (name == "HUM-S_HOSTILE.MAN") bytes = man;
  try {
    return std::make_unique<game_kit::PoseModel>(pose_fuzz::specs(), pose_fuzz::hierarchy(), "HUM", files);
  } catch (const skarda::Error&) {
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  return nullptr;
}

const BodyState states[] = {
    BS_NONE, BS_STAND,  BS_RUN,  BS_WALK,         BS_SWIM,           BS_JUMP,
    BS_HIT,  BS_PARADE, BS_DEAD, BS_ITEMINTERACT, BS_FLAG_FREEHANDS, BodyState(0xFFFFFFFF)};

void operate(pose_fuzz::Input& in, const game_kit::PoseModel& base, const game_kit::PoseModel& overlay) {
  World world("FUZZ.ZEN");
  Npc npc(world, size_t(-1), "");
  Interactive mob;
  AnimationSolver solver;
  solver.edition = 2;
  solver.setSkeleton(base.skeleton());
  Pose pose;
  pose.setSkeleton(base.skeleton());
  uint64_t tick    = 1;
  uint64_t barrier = 0;
  auto seq         = [&](uint8_t b) { return base.seq(pose_fuzz::names[b % pose_fuzz::nameCount]); };
  for (int step = 0; step < 512 && in.size > 0; ++step) {
    const uint8_t op = in.u8();
    const uint8_t a  = in.u8();
    tick += a * 7u;
    world.setTickCount(tick);
    npc.wlkMode = WalkBit(a & 0x1F);
    switch (op % 16) {
      case 0:
        pose.startAnim(solver, seq(a), in.u8(), states[in.u8() % std::size(states)], Pose::StartHint(a & 1),
                       tick);
        break;
      case 1:
        pose.stopAnim(pose_fuzz::names[a % pose_fuzz::nameCount]);
        break;
      case 2:
        pose.stopWalkAnim();
        break;
      case 3:
        pose.interrupt();
        break;
      case 4:
        pose.processLayers(solver, tick);
        break;
      case 5:
        pose.setAnimItem(solver, npc, "POTION", int(int8_t(in.u8())));
        break;
      case 6:
        pose.stopItemStateAnim(solver, tick);
        break;
      case 7:
        pose.setAnimRotate(solver, npc, WeaponState(a % 8), uint8_t(a % 3), int(int8_t(in.u8())));
        break;
      case 8: {
        solver.update(tick);
        pose.processSfx(mob, tick);
        Animation::EvCount ev;
        pose.processEvents(barrier, tick, ev);
        pose.update(tick, a & 1);
        break;
      }
      case 9: {
        Vantor::Matrix4x4 m = Vantor::Matrix4x4::mkIdentity();
        m.translate(float(a), float(in.u8()), 0);
        m.rotateOY(float(in.u8()));
        pose.setObjectMatrix(m, a & 1);
        break;
      }
      case 10:
        pose.continueCombo(solver, seq(a), BS_HIT, tick);
        break;
      case 11:
        pose.startAnim(
            solver,
            solver.solveAnim(AnimationSolver::Anim(in.u8() % 44), WeaponState(a % 8), WalkBit(in.u8()), pose),
            0, BS_RUN, Pose::NoHint, tick);
        break;
      case 12:
        if (a & 1)
          solver.addOverlay(overlay.skeleton(), a & 2 ? tick + a : 0);
        else
          solver.delOverlay(overlay.skeleton());
        break;
      case 13:
        pose.setHeadRotation(float(int8_t(a)), float(int8_t(in.u8())));
        break;
      case 14:
        pose.setSkeleton(a & 1 ? nullptr : base.skeleton());
        break;
      case 15: {
        (void)pose.bodyState();
        (void)pose.isStanding();
        (void)pose.atkTotalTime();
        (void)pose.animationTotalTime();
        (void)pose.isDefence(tick);
        (void)pose.isJumpBack(tick);
        (void)pose.isPrehit(tick);
        (void)pose.animMoveSpeed(tick, a);
        (void)pose.rootBone();
        (void)solver.solveAnim(WeaponState(a % 8), WeaponState(in.u8() % 8), a & 1);
        (void)solver.solveAnim(pose_fuzz::names[a % pose_fuzz::nameCount], a & 1, a & 2);
        (void)solver.solveAnim(&mob, AnimationSolver::Anim(a % 44), pose);
        (void)Pose::calcAniComb({float(int8_t(a)), float(int8_t(in.u8())), 1}, float(a));
        break;
      }
    }
  }
}

void loadRecords(const std::vector<std::byte>& poseRec, const std::vector<std::byte>& solverRec,
                 const game_kit::PoseModel& base, uint16_t version) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("pose");
    s.writeBytes(poseRec.data(), poseRec.size());
    s.setEntry("solver");
    s.writeBytes(solverRec.data(), solverRec.size());
  });
  AnimationSolver solver;
  solver.setSkeleton(base.skeleton());
  Pose pose;
  pose.setSkeleton(base.skeleton());
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setVersion(version);
  try {
    if (fin.setEntry("solver")) solver.load(fin, &byName);
  } catch (const std::runtime_error&) {
  }
  try {
    if (fin.setEntry("pose")) pose.load(fin, solver);
  } catch (const std::runtime_error&) {
  }
  // The restored pose plays on.
  pose.setObjectMatrix(Vantor::Matrix4x4::mkIdentity(), false);
  pose.processLayers(solver, pose.lastUpdateTick() + 500);
  pose.update(pose.lastUpdateTick() + 500, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pose_fuzz::Input in{data, size};
  const auto man         = in.block();
  const auto poseRec     = in.block();
  const auto solverRec   = in.block();
  const uint16_t version = in.u8() & 1 ? 43 : 55;
  const auto hostile                = hostileModel(man);
  const game_kit::PoseModel& base    = hostile != nullptr ? *hostile : plainModel();
  const game_kit::PoseModel& overlay = overlayModel();
  current[0] = &base;
  current[1] = &overlay;
  operate(in, base, overlay);
  loadRecords(poseRec, solverRec, base, version);
  current[0] = current[1] = nullptr;
  return 0;
}
