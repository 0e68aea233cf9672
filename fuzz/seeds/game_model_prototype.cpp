// Writes the first corpus of fuzz_game_model_prototype: a model mesh with attachments and skins
// (one skin with fewer weights than positions), a progressive mesh, a morph mesh whose animations
// list vertices past their samples and one without frames, and a material list; each behind its
// selector byte and a random-number byte.
#include "seedfolder.h"

#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace skarda_kit;

namespace {

// Builds mesh and material files in memory and writes each behind two bytes: the selector (0 model
// mesh, 1 rigid mesh, 2 morph mesh, 3 material list) and the random-number byte. section supplies
// the geometry for the first three kinds, and modelMesh adds the skins to it.
void save(const std::filesystem::path& dir, const std::string& name, std::uint8_t selector, std::uint8_t rnd,
          const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(static_cast<char>(selector));
  out.put(static_cast<char>(rnd));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The sample is made with one sub-mesh per texture and gets one material per texture, so the two
// counts agree. Both triangles use the same three vertices in opposite winding.
MrmSectionBuilder section(const std::vector<std::string>& textures) {
  auto b = MrmSectionBuilder::sample(textures.size());
  for (auto& m : b.sub_meshes) m.triangles = {{0, 1, 2}, {0, 2, 1}};
  std::vector<ArchiveObjectNode> mats;
  for (const auto& t : textures) {
    MaterialEntries e;
    e.texture = t;
    mats.push_back(material_object(e, true));
  }
  b.materials = mats;
  return b;
}

// The two sizes are independent: skin(5, 2) gives five positions but weights for the first two
// only. Each weighted vertex has two halves that add up to 1.
std::vector<std::byte> skin(size_t vertices, size_t weighted) {
  auto s                    = MrmSectionBuilder::sample(1);
  s.sub_meshes[0].triangles = {{0, 1, 2}, {0, 2, 1}};
  s.positions.clear();
  for (size_t i = 0; i < vertices; ++i) s.positions.push_back({float(i), float(i % 3), 1});
  SoftSkinNodes n;
  n.weights.resize(weighted);
  for (size_t i = 0; i < weighted; ++i) n.weights[i] = {SkinWeight{0.5f, {0, 0, 1}, 0}, SkinWeight{0.5f, {1, 0, 0}, 7}};
  // A single node is listed, although the second weight of each vertex ends in 7.
  n.nodes = {0};
  return soft_skin_file(s.build(), n);
}

std::vector<std::byte> modelMesh() {
  ByteWriter names;
  // The leading count has to match the lines that follow. Two 0xB100 sections are added below, as
  // many as there are names.
  names.u16(2).line("BIP01 HEAD").line("ZS_RIGHTHAND");
  ChunkBuilder b;
  b.add(uint16_t{0xD000}, ByteWriter().u32(0x04030506).take());
  b.add(uint16_t{0xD020}, names.take());
  b.add(uint16_t{0xB100}, section({"DEFAULT.TGA", "FOO.TGA"}).build());
  b.add(uint16_t{0xB100}, section({""}).build());
  b.add(uint16_t{0xD030}, softskins_payload(1, {skin(4, 4), skin(5, 2)}));
  // This chunk has no payload and comes last.
  b.add(uint16_t{0xD040});
  return b.data();
}

std::vector<std::byte> morphMesh() {
  MorphAnimationRecord a;
  a.name        = "T_A";
  a.duration    = 1000;
  a.flags       = 0;
  a.frame_count = 2;
  a.vertices    = {0, 1, 2};
  // Two frames of three vertices would take six samples; four leave the second frame with one.
  a.samples.assign(4, {1, 2, 3});
  MorphAnimationRecord b;
  b.name        = "T_B";
  b.flags       = 2;
  b.speed       = 0;
  // With no frames and a speed of 0, the animation still lists a vertex and carries two samples.
  b.frame_count = 0;
  b.vertices    = {2};
  b.samples.assign(2, {4, 5, 6});
  ChunkBuilder file;
  file.add(uint16_t{0xE020}, ByteWriter().u32(1).line("HEAD").take())
      .add(uint16_t{0xB100}, section({"DEFAULT.TGA"}).build())
      .add(uint16_t{0xE030}, morph_animations_payload({a, b}));
  return file.data();
}

std::vector<std::byte> materials() {
  MaterialEntries water;
  water.group = 5;
  MaterialEntries anim;
  anim.texture          = "FIRE_A0.TGA";
  // Tiny but not zero, so a test for zero lets it through, and 1000 divided by it is about 1e33,
  // beyond a 64-bit integer.
  anim.texture_anim_fps = 1e-30f;
  anim.map_dir          = "1e-30 nan";
  return material_list(ArchiveEncoding::BINARY,
                       {material_object(water, true), material_object(anim, true), material_object(water, false)},
                       std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  save(*dir, "model_mesh", 0, 100, modelMesh());
  // Same mesh bytes as above, so only the random-number byte, 100 against 0, can change the
  // outcome.
  save(*dir, "model_mesh_low", 0, 0, modelMesh());
  save(*dir, "rigid", 1, 200, mrm_file(section({"DEFAULT.TGA", "MISSING.TGA"})));
  save(*dir, "morph", 2, 128, morphMesh());
  save(*dir, "materials", 3, 0, materials());
  return 0;
}
