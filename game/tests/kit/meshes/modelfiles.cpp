/*
 * Builds mesh, model and animation files as bytes in memory, writes them to disk and has the
 * resource manager load them by name. The public loaders of ModelFiles pick the content, by file
 * extension where a mesh is asked for, pass the batch to mount and then ask Resources for the
 * result. Mounting has to come first, since the load finds its files by name. The instance keeps
 * the folder and a batch counter, so successive batches land in separate directories.
 */
#include "modelfiles.h"

#include "characterfixture.h"

#include "resources.h"

#include <skarda_kit/byte_writer.h>
#include <skarda_kit/chunk_builder.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>
#include <skarda_kit/msb_writer.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace game_kit {

namespace {
std::vector<std::byte> bytesOf(const std::string& text) {
  std::vector<std::byte> out(text.size());
  std::transform(text.begin(), text.end(), out.begin(), [](char c) { return std::byte(c); });
  return out;
}

// The name without its extension.
std::string baseName(const std::string& file) { return file.substr(0, file.rfind('.')); }

// Takes the text after the last dot in upper case, so "chest.3ds" and "chest.3DS" are treated
// alike. A name without a dot gives an empty string, which matches none of the callers' cases and
// makes them throw. The cast to unsigned char is needed because toupper is undefined for negative
// char values.
std::string extension(const std::string& file) {
  const size_t dot = file.rfind('.');
  std::string ext  = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}
}  // namespace

namespace {
// One sub-mesh whose triangles all stand on its three wedges, front and back.
skarda_kit::MrmSectionBuilder smallMesh() {
  auto mesh                     = skarda_kit::MrmSectionBuilder::sample(1);
  mesh.sub_meshes[0].triangles = {{0, 1, 2}, {0, 2, 1}};
  return mesh;
}
}  // namespace

std::vector<std::byte> meshFile() { return skarda_kit::mrm_file(smallMesh()); }

std::vector<std::byte> morphMeshFile(const std::string& name) {
  skarda_kit::ChunkBuilder b;
  b.add(std::uint16_t{0xE020}, skarda_kit::ByteWriter().u32(0).line(name).take())
      .add(std::uint16_t{0xB100}, smallMesh().build());
  return b.data();
}

// Writes the attachment names first and then one mesh section per name, in the same order, so name
// i belongs to section i. The name count is stored in 16 bits, which limits the list to 65535
// entries.
std::vector<std::byte> modelMeshFile(const std::vector<std::string>& attachments) {
  skarda_kit::ByteWriter names;
  names.u16(static_cast<std::uint16_t>(attachments.size()));
  for (const auto& n : attachments) names.line(n);
  skarda_kit::ChunkBuilder b;
  b.add(std::uint16_t{0xD000}, skarda_kit::ByteWriter().u32(0x04030506).take())
      .add(std::uint16_t{0xD020}, names.take());
  for (size_t i = 0; i < attachments.size(); ++i)
    b.add(std::uint16_t{0xB100}, skarda_kit::MrmSectionBuilder::sample(0).build());
  // The soft-skin chunk is written even though it holds no skins, and a chunk without payload ends
  // the list.
  b.add(std::uint16_t{0xD030}, skarda_kit::softskins_payload(0, {})).add(std::uint16_t{0xD040});
  return b.data();
}

// The script must stay at index 0 and its compiled form at index 1: ModelFiles::model overwrites
// these two entries by position when a model has attachments.
NamedFiles characterFiles(const std::string& name, const std::vector<AnimSpec>& anims,
                          const skarda::ModelHierarchy& h, const NamedFiles& mans) {
  const skarda::ModelScript script = modelScript(anims);
  NamedFiles out;
  out.emplace_back(name + ".MDS", bytesOf(skarda_kit::mds_script(script, name)));
  out.emplace_back(name + ".MSB", skarda_kit::msb_script(script));
  out.emplace_back(name + ".MDH", skarda_kit::hierarchy_file(h));
  for (auto& man : manFiles(anims, h, name)) {
    // Names are compared exactly, case included. If the caller hands over "HUM-RUN.MAN", the
    // generated "HUM-RUN.MAN" is dropped here and the caller's is appended after the loop, so the
    // batch does not carry both.
    const bool given = std::any_of(mans.begin(), mans.end(), [&](const auto& m) { return m.first == man.first; });
    if (!given) out.push_back(std::move(man));
  }
  out.insert(out.end(), mans.begin(), mans.end());
  return out;
}

// The counter names the directories "batch0", "batch1" and so on, so a later batch does not write
// into the directory of an earlier one.
void ModelFiles::mount(const NamedFiles& files) {
  const std::string dir = "batch" + std::to_string(batches++);
  folder.dir(dir);
  // The bytes are viewed with an explicit size because binary files contain zero bytes, at which a
  // plain C string would end.
  for (const auto& [name, bytes] : files)
    folder.file(dir + "/" + name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  Resources::mountWork(folder / dir);
}

const Skeleton* ModelFiles::character(const std::string& name, const std::vector<AnimSpec>& anims,
                                      const skarda::ModelHierarchy& h, const NamedFiles& mans) {
  mount(characterFiles(name, anims, h, mans));
  return Resources::loadSkeleton(name + ".MDS");
}

// A 3DS name is requested as given but backed by a file with the extension MRM: "CHEST.3DS" mounts
// "CHEST.MRM". An MMB is mounted under the requested name itself. Other extensions throw before
// anything is mounted.
const ProtoMesh* ModelFiles::mesh(const std::string& file) {
  const std::string base = baseName(file), ext = extension(file);
  if (ext == "3DS")
    mount({{base + ".MRM", meshFile()}});
  else if (ext == "MMB")
    mount({{file, morphMeshFile(base)}});
  else
    throw std::invalid_argument("no mesh file for " + file);
  return Resources::loadMesh(file);
}

const ProtoMesh* ModelFiles::model(const std::string& file, const std::vector<AnimSpec>& anims,
                                   const std::vector<std::string>& nodes,
                                   const std::vector<std::string>& attachments) {
  const std::string base = baseName(file), ext = extension(file);
  const skarda::ModelHierarchy h = namedHierarchy(nodes);
  if (ext == "MDL") {
    if (!anims.empty()) throw std::invalid_argument(file + ": a model file holds no sequences");
    auto bytes = skarda_kit::hierarchy_file(h);
    const auto mesh = modelMeshFile(attachments);
    // An MDL is the hierarchy's bytes followed directly by the model mesh's bytes in one file, so
    // the order of the two parts matters.
    bytes.insert(bytes.end(), mesh.begin(), mesh.end());
    mount({{file, std::move(bytes)}});
  } else if (ext == "MDS") {
    NamedFiles files = characterFiles(base, anims, h);
    if (!attachments.empty()) {
      // The script names its mesh; hierarchy and mesh are then read under that name.
      skarda::ModelScript script = modelScript(anims);
      // For "HUM.MDS" the script now names "HUM.ASC", while the batch holds "HUM.MDH" and
      // "HUM.MDM". Both the text and the compiled script are rebuilt, so that they agree whichever
      // one is read.
      script.skeleton.name       = base + ".ASC";
      files[0].second            = bytesOf(skarda_kit::mds_script(script, base));
      files[1].second            = skarda_kit::msb_script(script);
      files.emplace_back(base + ".MDM", modelMeshFile(attachments));
    }
    mount(files);
  } else {
    throw std::invalid_argument("no model file for " + file);
  }
  return Resources::loadMesh(file);
}

}  // namespace game_kit
