// Drawable models on the fake device: a prototype of a model mesh with 20 attachments and two
// skins, the morph index remapping of a 5,000-vertex mesh with 2,000 animated vertices (a search of
// the animation's vertex list for every packed vertex), and surface sampling of emitter meshes.
#include "commandline.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/meshes/meshfixtures.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/morph_mesh.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using game_kit::meshes::SubMeshSpec;

// The constructor body fills the members from the command line to the device to the resources,
// since the device is made from the backend and the resources from the device. Members are
// destroyed in reverse order of declaration, so the resources go first, then the device, and the
// backend and folder outlast both. Keep the declarations in this order.
struct Shell {
  Shell() {
    Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
    game_kit::Argv args({"-g", folder.root()});
    // An empty list of roots leaves the detection no place to look, so the folder passed with -g
    // is the one offered.
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd    = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    device = std::make_unique<Vantor::Device>(backend);
    res    = std::make_unique<Resources>(*device);
  }
  game_kit::GameFolder folder;
  vantor_kit::QuietBackend backend;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<Resources> res;
};

// Built on the first call and kept until the process exits. The benchmarks that need it call it
// before their loop, so its start-up is not timed.
Shell& shell() {
  static Shell s;
  return s;
}

// A fan of n triangles around position 0 as one sub-mesh.
SubMeshSpec fan(size_t n) {
  // A fan of n triangles needs n + 2 wedges, each on the position of the same index: n = 1 gives
  // wedges 0 to 2 and the triangle 0, 1, 2. Indices are 16-bit, so n + 1 must not exceed 65535.
  SubMeshSpec s;
  for (size_t i = 0; i < n + 2; ++i) s.wedgePositions.push_back(uint16_t(i));
  for (size_t i = 1; i <= n; ++i) s.triangles.push_back({0, uint16_t(i), uint16_t(i + 1)});
  return s;
}

// Points in rows of 17, all distinct because column and row together identify i: point 20 lies at
// (3, 1, 0).
std::vector<skarda::Vec3> ring(size_t n) {
  std::vector<skarda::Vec3> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = {float(i % 17), float(i / 17), float((i * 7) % 5)};
  return p;
}

skarda::SoftSkinMesh skin(size_t tris) {
  const auto pos = ring(tris + 2);
  std::vector<std::vector<skarda::SoftSkinWeightEntry>> w(pos.size());
  // Two equal weights that add up to 1, on neighbouring bones that wrap around: vertex 19 hangs on
  // bones 19 and 0. A skeleton for this mesh therefore needs at least 20 nodes.
  for (size_t i = 0; i < pos.size(); ++i)
    w[i] = {{0.5f, pos[i], uint8_t(i % 20)}, {0.5f, pos[i], uint8_t((i + 1) % 20)}};
  return game_kit::meshes::skinMesh(pos, {fan(tris)}, w);
}

skarda::ModelHierarchy nodes(size_t n) {
  skarda::ModelHierarchy h;
  for (size_t i = 0; i < n; ++i) {
    skarda::ModelHierarchyNode node;
    // A single chain: node 0 gets parent -1, the root, and every other node hangs on the one
    // before it.
    node.parent_index = int16_t(int(i) - 1);
    node.name         = "NODE" + std::to_string(i);
    for (size_t c = 0; c < 4; ++c) node.transform[c][c] = 1;
    node.transform[3][1] = 1;
    h.nodes.push_back(node);
  }
  return h;
}

const skarda::ModelMesh& modelMesh() {
  static const skarda::ModelMesh mm = [] {
    skarda::ModelMesh m;
    // The keys repeat the names that nodes(20) gives its nodes, so each attachment has a node to
    // sit on.
    for (size_t i = 0; i < 20; ++i)
      m.attachments["NODE" + std::to_string(i)] = game_kit::meshes::objectMesh(ring(42), {fan(40)});
    m.meshes.push_back(skin(500));
    m.meshes.push_back(skin(300));
    return m;
  }();
  return mm;
}

void prototypeOfModelMesh(benchmark::State& state) {
  shell();
  const auto h = nodes(20);
  for (auto _ : state) {
    // The prototype takes ownership of its skeleton, so each pass makes a new one and its cost is
    // part of the time.
    ProtoMesh p(modelMesh(), std::make_unique<Skeleton>(h, nullptr, "BENCH.MDS"), "BENCH.MDM");
    benchmark::DoNotOptimize(p.submeshId.data());
  }
}
BENCHMARK(prototypeOfModelMesh)->Unit(benchmark::kMillisecond);

void morphRemap(benchmark::State& state) {
  shell();
  const auto mrm = game_kit::meshes::objectMesh(ring(3), {fan(1)});
  skarda::MorphAnimation a;
  a.frame_count = 1;
  a.duration    = 100;
  // Every other source vertex moves, so half the searches run to the end of the list.
  for (uint32_t i = 0; i < 2000; ++i) a.vertices.push_back(2 * i);
  // One sample per animated vertex for the single frame.
  a.samples.resize(2000);
  const std::vector<skarda::MorphAnimation> anims = {a};
  std::vector<uint32_t> ids(5000);
  // Packed vertex i stands for source vertex i: id 10 is the sixth entry of the animation's list,
  // while id 11 is not in it.
  for (uint32_t i = 0; i < 5000; ++i) ids[i] = i;
  for (auto _ : state) {
    // The packed mesh is moved into the prototype, so each pass needs a fresh one, built with the
    // clock stopped.
    state.PauseTiming();
    PackedMesh p(mrm, PackedMesh::PK_Visual);
    p.verticesId = ids;
    state.ResumeTiming();
    ProtoMesh m(std::move(p), anims, "BENCH.MMB");
    benchmark::DoNotOptimize(m.morph.data());
  }
}
BENCHMARK(morphRemap)->Unit(benchmark::kMillisecond);

void randCoordRigid(benchmark::State& state) {
  shell();
  const PackedMesh p(game_kit::meshes::objectMesh(ring(1002), {fan(1000)}), PackedMesh::PK_Visual);
  const PfxEmitterMesh m(p);
  float rnd = 0;
  for (auto _ : state) {
    // Steps of the golden ratio's fraction, wrapped at 1, spread the samples evenly yet repeatably
    // over the surface: 0.618, 0.236, 0.854, 0.472.
    rnd += 0.618034f;
    if (rnd > 1) rnd -= 1;
    benchmark::DoNotOptimize(m.randCoord(rnd, nullptr));
  }
}
BENCHMARK(randCoordRigid)->Unit(benchmark::kNanosecond);

void randCoordSkinned(benchmark::State& state) {
  skarda::ModelMesh mm;
  mm.meshes.push_back(skin(1000));
  const PfxEmitterMesh m(mm);
  // Twenty nodes cover the bones 0 to 19 that the skin's weights name. Declared before the pose,
  // which is given its address, the skeleton also outlives it.
  const Skeleton sk(nodes(20), nullptr, "BENCH.MDS");
  Pose pose;
  pose.setSkeleton(&sk);
  float rnd = 0;
  for (auto _ : state) {
    rnd += 0.618034f;
    if (rnd > 1) rnd -= 1;
    benchmark::DoNotOptimize(m.randCoord(rnd, &pose));
  }
}
BENCHMARK(randCoordSkinned)->Unit(benchmark::kNanosecond);

}  // namespace
