// Writes the first corpus of fuzz_skarda_mesh: one small valid file per reader, built by the kit's
// writers, behind its selector byte.
#include "seedfolder.h"

#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/mesh_msh_builder.h>
#include <skarda_kit/model_builders.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace skarda_kit;

namespace {
// The selector is put straight into the file, so the caller's bytes stay free of it and can be
// reused inside another seed.
void save(const std::filesystem::path& dir, const std::string& name, std::uint8_t selector,
          const std::vector<std::byte>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(static_cast<char>(selector));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The one edition flag drives the marker, the material and the polygon layout together; the three
// must agree for the file to be readable. The archive encoding affects the material block only.
std::vector<std::byte> msh(bool second_edition, ArchiveEncoding encoding) {
  MshPolygon quad;
  // Each corner pairs equal numbers from 0 to 3, which stay inside the four vertices and the four
  // features added below. The portal is the same quad with one flag set.
  quad.corners      = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  MshPolygon portal = quad;
  portal.flags0     = 0x01;
  MshBuilder b;
  b.marker(second_edition ? MshBuilder::version_second : MshBuilder::version_first)
      .bbox()
      .materials(encoding, {material_object(MaterialEntries{}, second_edition)})
      .shared_lightmaps({MshBuilder::tiny_texture(1)}, {{{}, {}, {}, 0}, {{}, {}, {}, 1}})
      .lightmaps({{}}, {MshBuilder::tiny_texture(2)})
      .vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
      .features(4)
      .polygons({quad, portal}, second_edition)
      .end();
  return b.data();
}

// The count is 16 bits wide and comes before the names, so a list may hold up to 65535 of them. A
// list with one name gives the count 1 and then one line.
std::vector<std::byte> names(const std::vector<std::string>& list) {
  ByteWriter w;
  w.u16(static_cast<std::uint16_t>(list.size()));
  for (const auto& n : list) w.line(n);
  return w.take();
}
}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = seedFolder(argc, argv);
  if (!folder) return 2;
  const std::filesystem::path& dir = *folder;

  save(dir, "msh_second", 0, msh(true, ArchiveEncoding::BINARY));
  save(dir, "msh_first_ascii", 0x11, msh(false, ArchiveEncoding::ASCII));
  save(dir, "msh_listed_binsafe", 2, msh(true, ArchiveEncoding::BINSAFE));

  // Built once and used twice: as a seed of its own and as the first chunk of the mmb seed.
  const auto section = MrmSectionBuilder::sample(2).build();
  save(dir, "mrm_file", 3, mrm_file(MrmSectionBuilder::sample(1)));
  save(dir, "mrm_section", 4, section);

  MorphAnimationRecord blink;
  // Two vertices over two frames need 2 * 2 = 4 samples, so a change to either number calls for a
  // change to the sample list.
  blink.vertices    = {0, 2};
  blink.frame_count = 2;
  blink.samples     = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  ByteWriter header;
  header.u32(3).line("HEAD");
  ByteWriter morph;
  // This gives four vectors, (0, 0, 0) to (0, 0, 3); the vertex numbers 0 and 2 of blink both lie
  // below four.
  for (int i = 0; i < 4; ++i) morph.vec3(0, 0, float(i));
  ChunkBuilder mmb;
  mmb.add(std::uint16_t{0xB100}, section)
      .add(std::uint16_t{0xE020}, header.data())
      .add(std::uint16_t{0xB1FF}, morph.data())
      .add(std::uint16_t{0xE030}, morph_animations_payload({blink}));
  save(dir, "mmb", 5, mmb.data());

  // The -1 marks a node without a parent, and the 0 is the position of BIP01 in this list, so a
  // parent stands before its child.
  const std::vector<HierarchyNode> nodes = {{"BIP01", -1, {}}, {"BIP01 HEAD", 0, {}}};
  const auto mdh                         = hierarchy_file(nodes);
  save(dir, "mdh", 6, mdh);

  SoftSkinNodes skin;
  // Four weight lists, two of them empty, so the seed also has vertices that no node moves. The
  // last numbers, 0 and 1, match the two nodes listed below.
  skin.weights       = {{{1, {0, 0, 0}, 0}}, {}, {{0.5f, {1, 0, 0}, 1}}, {}};
  skin.wedge_normals = {{{0, 0, 1}, 0}};
  skin.nodes         = {0, 1};
  ChunkBuilder mdm;
  mdm.add(std::uint16_t{0xD000}, ByteWriter().u32(0x04030506).take())
      .add(std::uint16_t{0xD020}, names({"ZS_HELMET"}))
      .add(std::uint16_t{0xB100}, MrmSectionBuilder::sample(1).build())
      .add(std::uint16_t{0xD030},
           softskins_payload(5, {soft_skin_file(MrmSectionBuilder::sample(1).build(), skin)}))
      .add(std::uint16_t{0xD040});
  save(dir, "mdm", 7, mdm.data());
  // The mdl seed is the hierarchy followed directly by the mesh chunks. It is built on a copy, and
  // both calls of data() must refer to the same vector, since their iterators form one range.
  std::vector<std::byte> mdl = mdh;
  mdl.insert(mdl.end(), mdm.data().begin(), mdm.data().end());
  save(dir, "mdl", 8, mdl);

  ManHeader h;
  // Two nodes over three frames need 2 * 3 = 6 samples, which is the size of the sample vector
  // below; the node list {0, 1} has the same two nodes.
  h.node_count  = 2;
  h.frame_count = 3;
  ManEvent tag;
  tag.tag     = "DEF_HIT";
  tag.content = {"A", "B", "C", "D"};
  ChunkBuilder anim;
  anim.add(std::uint16_t{0xA020}, man_header_payload(h))
      .add(std::uint16_t{0xA030}, man_events_payload({tag}))
      .add(std::uint16_t{0xA090},
           man_samples_payload(1, {0, 1}, std::vector<PackedSample>(6, {1, 2, 3, 4, 5, 6})));
  save(dir, "man", 9, anim.data());
  return 0;
}
