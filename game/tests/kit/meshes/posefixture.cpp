/*
 * Turns short sequence descriptions into a hierarchy, a model script and MAN files, and joins them
 * in a PoseModel that animation code can run on. The script and the MAN files are made from the
 * same AnimSpec list, so names and frame counts agree. PoseModel fills its in-memory file system
 * first, then builds the animation set from it and last the skeleton, which points at the set.
 */
#include "posefixture.h"

#include "boneturn.h"

#include <skarda_kit/anim_man_builder.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace game_kit {

skarda::ModelHierarchy hierarchy(const std::vector<int16_t>& parents, int16_t head) {
  skarda::ModelHierarchy h;
  for (size_t i = 0; i < parents.size(); ++i) {
    skarda::ModelHierarchyNode n;
    n.parent_index = parents[i];
    // A head of -1 equals no index, so then every node gets a numbered name.
    n.name         = int16_t(i) == head ? "BIP01 HEAD" : "BIP01 N" + std::to_string(i);
    // An identity matrix, with a translation of one unit along y set after it.
    for (size_t c = 0; c < 4; ++c) n.transform[c][c] = 1;
    n.transform[3][1] = 1;
    h.nodes.push_back(n);
  }
  h.root_translation = {0, 50, 0};
  return h;
}

skarda::ModelHierarchy chain(size_t n) {
  std::vector<int16_t> parents(n);
  // The parents run -1, 0, 1 and so on, so node 0 is the root and each later node hangs on the one
  // before it. A chain of one has no node 1 and is built without a head.
  for (size_t i = 0; i < n; ++i) parents[i] = int16_t(int(i) - 1);
  return hierarchy(parents, n > 1 ? 1 : -1);
}

std::vector<std::byte> PoseModel::man(const AnimSpec& a, uint32_t nodes,
                                      const skarda::ModelHierarchy& hierarchy) {
  skarda_kit::ManHeader h;
  h.name            = a.name;
  h.layer           = a.layer;
  h.frame_count     = a.frames;
  h.node_count      = nodes;
  h.fps             = a.fps;
  h.position_scalar = 1;
  h.next            = a.next;
  std::vector<uint32_t> index(nodes);
  // Slots beyond the given list fall back to their own number: with nodeIndex {4} and three slots
  // the result is 4, 1, 2.
  for (uint32_t k = 0; k < nodes; ++k) index[k] = k < a.nodeIndex.size() ? a.nodeIndex[k] : k;
  std::vector<BoneTurn> turn(nodes);
  for (uint32_t k = 0; k < nodes; ++k) turn[k] = turnOf(hierarchy, index[k]);
  // The wanted position in the model's axes. With stepX 1 and the other offsets 0, slot 2 in frame
  // 3 stands at (3, 2, 0).
  const auto place = [&](uint32_t f, uint32_t k) {
    return std::array<int, 3>{a.stepX * int(f), int(k) + a.yBase + a.stepY * int(f), a.stepZ * int(f)};
  };
  const auto at = [&](uint32_t f, uint32_t k) { return storedPosition(turn[k], place(f, k)); };
  // Samples are stored above the block's minimum, so a step backwards needs it below zero.
  int low = 0;
  // The minimum is taken over the stored positions, not the wanted ones, because a node's turn can
  // change which axis holds a value and its sign. One minimum serves all axes and slots, and it is
  // at most 0. With stepZ -2 and 10 frames, place reaches z = -18 in the last frame.
  for (uint32_t f = 0; f < a.frames; ++f)
    for (uint32_t k = 0; k < nodes; ++k)
      for (int c : at(f, k)) low = std::min(low, c);
  h.position_min = float(low);
  std::vector<skarda_kit::PackedSample> samples;
  // Samples go frame by frame, with all slots of a frame together in index order. The same low
  // value goes into the header and into each sample, and the two must match for positions to
  // decode correctly.
  for (uint32_t f = 0; f < a.frames; ++f)
    for (uint32_t k = 0; k < nodes; ++k) samples.push_back(turnedSample(turn[k], place(f, k), low));
  return skarda_kit::man_file(h, index, samples);
}

PoseModel::PoseModel(const std::vector<AnimSpec>& anims, const skarda::ModelHierarchy& h, std::string name)
    : PoseModel(anims, h, std::move(name), {}) {}

skarda::ModelScript modelScript(const std::vector<AnimSpec>& anims) {
  skarda::ModelScript p;
  for (const auto& a : anims) {
    skarda::MdsAnimation m;
    m.name        = a.name;
    m.next        = a.next;
    m.layer       = a.layer;
    m.flags       = a.flags;
    m.blend_in    = a.blendIn;
    m.blend_out   = a.blendOut;
    m.direction   = a.reverse ? skarda::AnimationDirection::BACKWARD : skarda::AnimationDirection::FORWARD;
    m.first_frame = 0;
    m.last_frame  = int32_t(a.frames) - 1;
    m.events      = a.events;
    m.sfx         = a.sfx;
    m.pfx         = a.pfx;
    m.pfx_stop    = a.pfxStop;
    p.animations.push_back(m);
  }
  return p;
}

std::vector<std::pair<std::string, std::vector<std::byte>>> manFiles(const std::vector<AnimSpec>& anims,
                                                                     const skarda::ModelHierarchy& h,
                                                                     const std::string& name) {
  std::vector<std::pair<std::string, std::vector<std::byte>>> out;
  for (const auto& a : anims) {
    // An explicit node count wins, then the length of nodeIndex, then the whole hierarchy. With
    // nodes 0 and nodeIndex {0, 4} the block has two slots.
    const uint32_t nodes = a.nodes != 0           ? a.nodes
                           : !a.nodeIndex.empty() ? uint32_t(a.nodeIndex.size())
                                                  : uint32_t(h.nodes.size());
    out.emplace_back(name + "-" + a.name + ".MAN", PoseModel::man(a, nodes, h));
  }
  return out;
}

PoseModel::PoseModel(const std::vector<AnimSpec>& anims, const skarda::ModelHierarchy& h, std::string name,
                     const std::vector<std::pair<std::string, std::vector<std::byte>>>& mans) {
  skarda::ModelScript p = modelScript(anims);
  // A file the caller hands over replaces the generated one of the same name.
  for (auto& made : manFiles(anims, h, name)) {
    const bool given = std::any_of(mans.begin(), mans.end(), [&](const auto& m) { return m.first == made.first; });
    if (!given) files.add(made.first, std::move(made.second));
  }
  for (const auto& [file, bytes] : mans) files.add(file, bytes);
  // The set looks its MAN files up by name, so both generated and given files must be added before
  // this line. The skeleton comes after it because it takes the set's address.
  set = std::make_unique<Animation>(p, name, files.vfs());
  sk  = std::make_unique<Skeleton>(h, set.get(), name + ".MDH");
}

skarda::MdsEventTag eventAt(skarda::MdsEventType type, std::vector<int32_t> frames) {
  skarda::MdsEventTag e;
  e.type   = type;
  // The first frame is read before the list is moved from on the next line; an empty list gives
  // frame 0.
  e.frame  = frames.empty() ? 0 : frames[0];
  e.frames = std::move(frames);
  return e;
}

}  // namespace game_kit
