/*
 * Builds the node tree and the simple sequences that character models are made of. The tree is
 * flat: the first name becomes the turned root, and the others hang directly from it and turn
 * back, so their axes line up with the model again.
 */
#include "characterfixture.h"

#include "boneturn.h"

namespace game_kit {

skarda::ModelHierarchy namedHierarchy(const std::vector<std::string>& names) {
  skarda::ModelHierarchy h;
  for (size_t i = 0; i < names.size(); ++i) {
    skarda::ModelHierarchyNode n;
    n.parent_index = i == 0 ? int16_t(-1) : int16_t(0);
    n.name         = names[i];
    // The place is given in the model's axes, and setTransform() converts it to the parent's; node
    // 3 stands at x = 30.
    setTransform(n, i == 0 ? BoneTurn::Root : BoneTurn::BackFromRoot, {float(i) * 10.f, 0, 0});
    h.nodes.push_back(n);
  }
  h.root_translation   = {0, 50, 0};
  h.collision_bbox.min = {-30, 0, -30};
  h.collision_bbox.max = {30, 180, 30};
  h.bbox.min           = {-40, 0, -40};
  h.bbox.max           = {40, 190, 40};
  return h;
}

std::vector<std::string> characterNodes() {
  return {"BIP01",    "BIP01 HEAD",   "ZS_LEFTHAND", "ZS_RIGHTHAND", "ZS_SWORD",  "ZS_LONGSWORD",
          "ZS_BOW",   "ZS_CROSSBOW", "ZS_SHIELD",   "ZS_LEFTARM",   "ZS_HELMET", "ZS_BELT"};
}

std::vector<AnimSpec> loopAnims(const std::vector<std::string>& names, uint32_t layer) {
  std::vector<AnimSpec> r;
  for (const auto& n : names) r.push_back({.name = n, .next = n, .layer = layer});
  return r;
}

AnimSpec swing(const std::string& name) {
  // The hit event sits at frame 10, halfway through the swing.
  return {.name = name, .frames = 20, .events = {eventAt(skarda::MdsEventType::OPTIMAL_FRAME, {10})}};
}

}  // namespace game_kit
