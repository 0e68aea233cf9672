#pragma once

#include "graphics/mesh/objvisual.h"

#include <game_kit/memoryvfs.h>
#include <game_kit/meshes/posefixture.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Animation;
class ProtoMesh;

namespace game_kit {

// Prototypes made in code that object visuals load by file name while the shelf lives (in place
// of the resource cache); names the shelf lacks load nothing. One shelf at a time.
class ModelShelf {
 public:
  ModelShelf();
  ModelShelf(const ModelShelf&)            = delete;
  ModelShelf& operator=(const ModelShelf&) = delete;
  ~ModelShelf();

  // A model over the named nodes of namedHierarchy, with the given sequences (none: a model
  // without animations), and rigid attachments named as given, each without a sub-mesh; an
  // attachment named after a node hangs there, any other has no node of its own.
  const ProtoMesh& model(const std::string& file, const std::vector<AnimSpec>& anims,
                         const std::vector<std::string>& nodes, const std::vector<std::string>& attachments = {});
  // A mesh without skeleton.
  const ProtoMesh& mesh(const std::string& file);

  // How often each name was asked for.
  std::map<std::string, int, std::less<>> asked;

 private:
  static const ProtoMesh* find(std::string_view name);

  struct Entry {
    MemoryVfs files;
    std::unique_ptr<Animation> anim;
    std::unique_ptr<ProtoMesh> proto;
  };
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> shelf;
  ObjVisual::MeshLoader previous = nullptr;
};

}  // namespace game_kit
