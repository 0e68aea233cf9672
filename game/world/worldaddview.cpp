#include "world.h"

#include "graphics/worldview.h"

MeshObjects::Mesh World::addView(std::string_view visual, int32_t texVar, int32_t teethTex, int32_t bodyColor) const {
  if (visual.empty()) return MeshObjects::Mesh();
  if (wview != nullptr && wview->objGroup) return wview->addView(visual, texVar, teethTex, bodyColor);
  // A world whose view cannot draw (no device, or no renderer made the pipelines: tools, tests)
  // hands out a handle that keeps the visual's name and place, which the model code works with.
  return MeshObjects::Mesh(visual, texVar, teethTex, bodyColor);
}
