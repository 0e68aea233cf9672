#pragma once

#include <game_kit/meshes/posefixture.h>
#include <skarda/model_hierarchy.h>
#include <skarda_kit/host_folder.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class ProtoMesh;
class Skeleton;

namespace game_kit {

using NamedFiles = std::vector<std::pair<std::string, std::vector<std::byte>>>;

// The files of the character model `name`: its model script as NAME.MDS and compiled as
// NAME.MSB (each edition reads its own), the hierarchy NAME.MDH and a MAN file per sequence. MAN
// files of the caller's own replace generated ones of the same name (a hand-made block).
NamedFiles characterFiles(const std::string& name, const std::vector<AnimSpec>& anims,
                          const skarda::ModelHierarchy& h, const NamedFiles& mans = {});

// A progressive mesh (MRM, what the game reads for a NAME.3DS) of one small sub-mesh.
std::vector<std::byte> meshFile();
// A morph mesh (MMB) of one small sub-mesh and no animations.
std::vector<std::byte> morphMeshFile(const std::string& name);
// A model mesh (MDM) without soft skins, of rigid attachments named as given, each without
// sub-mesh.
std::vector<std::byte> modelMeshFile(const std::vector<std::string>& attachments);

// Model files a test hands the running resource manager (the test's own or FakeResources): each
// batch is written to a folder of its own and mounted over the work folder, as the game mounts
// its own, so the code under test finds them by name through the game's lookup. A name mounted
// once keeps its first file, and the manager keeps what it has loaded.
class ModelFiles {
 public:
  void mount(const NamedFiles& files);

  // The character's files mounted; the skeleton the manager gives for NAME.MDS.
  const Skeleton* character(const std::string& name, const std::vector<AnimSpec>& anims,
                            const skarda::ModelHierarchy& h, const NamedFiles& mans = {});

  // The prototype the manager gives for a file name, after its files are mounted, by extension:
  //   NAME.3DS  a progressive mesh NAME.MRM;
  //   NAME.MMB  a morph mesh;
  //   NAME.MDL  a model of namedHierarchy(nodes) and a model mesh of the attachments, without
  //             sequences (the format has no place for them);
  //   NAME.MDS  the character files over namedHierarchy(nodes) and the sequences, with the model
  //             mesh NAME.MDM of the attachments when there are any.
  // An attachment named after a node hangs there, any other has no node of its own.
  const ProtoMesh* mesh(const std::string& file);
  const ProtoMesh* model(const std::string& file, const std::vector<AnimSpec>& anims,
                         const std::vector<std::string>& nodes, const std::vector<std::string>& attachments = {});

 private:
  skarda_kit::HostFolder folder;
  int batches = 0;
};

}  // namespace game_kit
