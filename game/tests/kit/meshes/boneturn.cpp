#include "boneturn.h"

#include <cmath>

namespace game_kit {

namespace {

using Axes = std::array<std::array<float, 3>, 3>;  // the x, y and z axes of a bone in its parent

Axes axesOf(BoneTurn turn) {
  switch (turn) {
    case BoneTurn::Root:
      return {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    case BoneTurn::BackFromRoot:
      return {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    case BoneTurn::Along:
      break;
  }
  return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// The place in the parent's axes: a bone turning back hangs from the turned root, whose axes are
// the model's turned by a quarter.
template <class T>
std::array<T, 3> inParent(BoneTurn turn, const std::array<T, 3>& at) {
  if (turn != BoneTurn::BackFromRoot) return at;
  return {at[2], at[1], -at[0]};
}

}  // namespace

BoneTurn turnOf(const skarda::ModelHierarchy& h, size_t node) {
  if (node >= h.nodes.size()) return BoneTurn::Along;
  const auto& tr = h.nodes[node].transform;
  for (BoneTurn turn : {BoneTurn::Root, BoneTurn::BackFromRoot}) {
    const Axes axes = axesOf(turn);
    bool same       = true;
    for (size_t c = 0; c < 3; ++c)
      for (size_t r = 0; r < 3; ++r) same = same && tr[c][r] == axes[c][r];
    if (same) return turn;
  }
  return BoneTurn::Along;
}

void setTransform(skarda::ModelHierarchyNode& n, BoneTurn turn, const std::array<float, 3>& at) {
  const Axes axes             = axesOf(turn);
  const std::array<float, 3> t = inParent(turn, at);
  for (size_t c = 0; c < 3; ++c) {
    for (size_t r = 0; r < 3; ++r) n.transform[c][r] = axes[c][r];
    n.transform[c][3] = 0;
    n.transform[3][c] = t[c];
  }
  n.transform[3][3] = 1;
}

std::array<float, 16> transformRows(BoneTurn turn, const std::array<float, 3>& at) {
  skarda::ModelHierarchyNode n;
  setTransform(n, turn, at);
  std::array<float, 16> rows{};
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 4; ++c) rows[r * 4 + c] = n.transform[c][r];
  return rows;
}

std::array<int, 3> storedPosition(BoneTurn turn, const std::array<int, 3>& at) { return inParent(turn, at); }

skarda_kit::PackedSample turnedSample(BoneTurn turn, const std::array<int, 3>& at, int positionMin) {
  const std::array<int, 3> p = storedPosition(turn, at);
  skarda_kit::PackedSample s = skarda_kit::pack_exact(p[0], p[1], p[2], positionMin);
  // A quarter about the vertical axis is the quaternion (cos 45, 0, +-sin 45, 0); the sample's
  // matrix is the rotation of its conjugate, so the root's quarter takes the positive sine.
  const float half = float(std::sqrt(0.5));
  if (turn == BoneTurn::Root) s[1] = skarda_kit::pack_rotation(half);
  if (turn == BoneTurn::BackFromRoot) s[1] = skarda_kit::pack_rotation(-half);
  return s;
}

}  // namespace game_kit
