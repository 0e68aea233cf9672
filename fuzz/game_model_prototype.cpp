// Builds drawable models from decoded asset files over the fake graphics backend. The first byte
// picks the file: 0 a model mesh, 1 a progressive mesh, 2 a morph mesh, 3 a material list (an
// archive of embedded materials); the second byte sets the random number the emitter meshes are
// sampled with. Model meshes become prototypes on a small skeleton named after their attachments,
// with binders and skinned emitter meshes; progressive and morph meshes become packed prototypes
// and rigid emitter meshes; every material becomes a render material. A reader error is an
// expected outcome; a crash, hang or sanitizer report is not.
#include "commandline.h"
#include "graphics/material.h"
#include "graphics/mesh/attachbinder.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>
#include <skarda/archive.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/material.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/morph_mesh.h>
#include <skarda/multi_resolution_mesh.h>
#include <skarda/stream.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// A resource manager on the fake device over an empty game folder with one texture.
struct Shell {
  Shell() {
    // The resource manager opens a sound device; the null driver needs no sound card.
    setenv("ALSOFT_DRIVERS", "null", 0);
    folder.file("_work/Data/DEFAULT.TGA", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\40\50\1\2\3\4", 22));
    device = std::make_unique<Vantor::Device>(backend);
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res = std::make_unique<Resources>(*device);
    Resources::mountWork(folder.host() / "_work");
  }
  game_kit::GameFolder folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
};

void sample(const PfxEmitterMesh& m, float rnd, const Pose* pose) {
  for (float r : {0.f, rnd, 1.f}) (void)m.randCoord(r, pose);
}

// A root with one child per attachment name, so that nodes match attachments.
std::unique_ptr<Skeleton> skeletonFor(const skarda::ModelMesh& mm) {
  skarda::ModelHierarchy h;
  skarda::ModelHierarchyNode root;
  root.parent_index = -1;
  root.name         = "BIP01";
  h.nodes.push_back(root);
  for (const auto& [name, mesh] : mm.attachments) {
    skarda::ModelHierarchyNode n;
    n.parent_index = 0;
    n.name         = name;
    h.nodes.push_back(n);
    if (h.nodes.size() > 40) break;
  }
  return std::make_unique<Skeleton>(h, nullptr, "FUZZ.MDS");
}

void modelMesh(skarda::Read* r, float rnd) {
  skarda::ModelMesh mm;
  mm.load(r);
  auto sk                = skeletonFor(mm);
  const Skeleton& bones  = *sk;
  Pose pose;
  pose.setSkeleton(&bones);
  const ProtoMesh proto(mm, std::move(sk), "FUZZ.MDM");
  const AttachBinder bind(*proto.skeleton, proto);
  if (bind.bind.size() != proto.submeshId.size()) std::abort();
  (void)proto.skinedNodesCount();
  const PfxEmitterMesh emit(mm);
  sample(emit, rnd, &pose);
  sample(emit, rnd, nullptr);
}

void rigidMesh(skarda::Read* r, float rnd) {
  skarda::MultiResolutionMesh mrm;
  mrm.load(r);
  PackedMesh packed(mrm, PackedMesh::PK_Visual);
  const PfxEmitterMesh emit(packed);
  sample(emit, rnd, nullptr);
  const ProtoMesh proto(std::move(packed), "FUZZ.3DS");
}

void morphMesh(skarda::Read* r, float rnd) {
  skarda::MorphMesh mm;
  mm.load(r);
  PackedMesh packed(mm.mesh, PackedMesh::PK_VisualMorph);
  const PfxEmitterMesh emit(packed);
  sample(emit, rnd, nullptr);
  const ProtoMesh proto(std::move(packed), mm.animations, "FUZZ.MMB");
  if (proto.morph.size() != mm.animations.size()) std::abort();
}

void materials(skarda::Read* r) {
  auto archive = skarda::ReadArchive::from(r);
  for (int i = 0; i < 16; ++i) {
    const skarda::Material m = skarda::Material::parse(*archive);
    for (bool test : {true, false}) (void)Material(m, test);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skarda::Logger::set(skarda::LogLevel::TRACE, [](skarda::LogLevel, const char*, const char*) {});
  static Shell* shell = new Shell();
  (void)shell;
  if (size < 2) return 0;
  const float rnd = float(data[1]) / 255.f;
  auto buf        = std::vector<std::byte>(reinterpret_cast<const std::byte*>(data + 2),
                                           reinterpret_cast<const std::byte*>(data + size));
  auto r          = skarda::Read::from(buf.data(), buf.size());
  try {
    switch (data[0] % 4) {
      case 0:
        modelMesh(r.get(), rnd);
        break;
      case 1:
        rigidMesh(r.get(), rnd);
        break;
      case 2:
        morphMesh(r.get(), rnd);
        break;
      default:
        materials(r.get());
        break;
    }
  } catch (const skarda::Error&) {
  } catch (const std::out_of_range&) {
    // The archive readers' number fields, as the standard conversions report them.
  } catch (const std::invalid_argument&) {
  } catch (const std::system_error&) {
    // A buffer beyond the device's limits.
  }
  return 0;
}
