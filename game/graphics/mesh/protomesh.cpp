/*
 * Builds the shared prototype of a model or mesh from parsed data. Attachments come first, then
 * the nodes that refer to them by index, then the drawable sub-meshes grouped by node, because
 * each step reads the result of the one before. A mesh without a hierarchy gets a single node, so
 * that the same grouping works for it. Morph animations are packed into two GPU buffers that the
 * attachment reaches through pointers to members of the prototype.
 */
#include "graphics/mesh/protomesh.h"

#include "graphics/mesh/packedmesh.h"
#include "utils/saturate.h"

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>
#include <skarda/model.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_mesh.h>
#include <skarda/morph_mesh.h>

#include <algorithm>
#include <cmath>

// The packed mesh is moved into the collision shape at the very end, since the attachment and the
// bounding box still read from it.
ProtoMesh::ProtoMesh(PackedMesh&& pm, std::string_view name) : fname(name) {
  attach.emplace_back(pm);
  mkSingleNode();
  mkSubmeshIds();
  const auto box = pm.bbox();
  bboxMesh[0]    = box.first;
  bboxMesh[1]    = box.second;
  setupScheme(fname);
  attach.back().shape.reset(PhysicMeshShape::load(std::move(pm)));
}

ProtoMesh::ProtoMesh(PackedMesh&& pm, const std::vector<skarda::MorphAnimation>& aniList,
                     std::string_view name)
    : fname(name) {
  attach.emplace_back(pm);
  mkSingleNode();
  mkSubmeshIds();
  const auto box = pm.bbox();
  bboxMesh[0]    = box.first;
  bboxMesh[1]    = box.second;
  // The vertex ids are read before the packed mesh is given to the collision shape.
  mkMorph(pm.verticesId, aniList);
  setupScheme(fname);
  attach.back().shape.reset(PhysicMeshShape::load(std::move(pm)));
}

// The skeleton may be null: the attachments and skinned meshes are still built, but there are then
// no nodes, no sub-mesh list and no positions.
ProtoMesh::ProtoMesh(const skarda::Model& lib, std::unique_ptr<Skeleton>&& sk, std::string_view name)
    : skeleton(std::move(sk)), fname(name) {
  fromModelMesh(lib.mesh, false);
  setupScheme(fname);
}

ProtoMesh::ProtoMesh(const skarda::ModelHierarchy& /*lib*/, std::unique_ptr<Skeleton>&& sk,
                     std::string_view name)
    : skeleton(std::move(sk)), fname(name) {
  // The skeleton already holds everything of the hierarchy that a prototype keeps.
  mkNodes(false);
  mkPositions();
  setupScheme(fname);
}

// Same path as for a full model, except that skinned meshes with fewer weights than vertices are
// logged.
ProtoMesh::ProtoMesh(const skarda::ModelMesh& lib, std::unique_ptr<Skeleton>&& sk, std::string_view name)
    : skeleton(std::move(sk)), fname(name) {
  fromModelMesh(lib, true);
  setupScheme(fname);
}

// The quad has no collision shape and no file name, so its scheme is empty, and bboxMesh is not
// filled in.
ProtoMesh::ProtoMesh(const Material& mat, std::vector<Resources::Vertex> vbo, std::vector<uint32_t> ibo) {
  attach.emplace_back(mat, std::move(vbo), std::move(ibo));
  mkSingleNode();
  mkSubmeshIds();
  setupScheme(fname);
}

ProtoMesh::~ProtoMesh() = default;

// Works without a device too: the records are then filled in and both buffers stay empty.
void ProtoMesh::mkMorph(const std::vector<uint32_t>& verticesId,
                        const std::vector<skarda::MorphAnimation>& aniList) {
  // Each animation owns a block of the vertex count rounded up to four entries in the morph index
  // list; the blocks follow each other in animation order, and so do the samples.
  const size_t v4        = (verticesId.size() + 3) / 4 * 4;
  // Five vertices round up to 8 entries, which makes a block of 32 bytes.
  const size_t blockSize = v4 * sizeof(int32_t);
  size_t samplesTotal    = 0;
  for (const auto& a : aniList) samplesTotal += a.samples.size();

  const bool hasDevice = Resources::instance() != nullptr;
  if (hasDevice) {
    Vantor::Device& device = Resources::device();
    // A zero size is skipped, so the buffer stays empty and the isEmpty checks below leave out the
    // upload.
    if (blockSize * aniList.size() != 0)
      morphIndex = device.ssbo(Vantor::Uninitialized, blockSize * aniList.size());
    if (samplesTotal != 0) morphSamples = device.ssbo(Vantor::Uninitialized, samplesTotal * sizeof(Vantor::Vec4));
  }

  morph.resize(aniList.size());
  std::vector<int32_t> block;
  std::vector<Vantor::Vec4> samples;
  size_t sampleOffset = 0;
  size_t byteOffset   = 0;
  for (size_t i = 0; i < aniList.size(); ++i) {
    const auto& a = aniList[i];
    morph[i]      = mkAnimation(a);
    remap(a, morph[i].samplesPerFrame, verticesId, block, samples, sampleOffset);
    block.resize(v4, -1);
    if (!morphIndex.isEmpty()) morphIndex.update(block.data(), byteOffset, blockSize);
    if (!morphSamples.isEmpty() && !samples.empty())
      morphSamples.update(samples.data(), sampleOffset * sizeof(Vantor::Vec4), samples.size() * sizeof(Vantor::Vec4));
    // The index counts int32 entries, not bytes: with blocks of 32 bytes the second animation
    // starts at 8.
    morph[i].index = byteOffset / sizeof(int32_t);
    sampleOffset += a.samples.size();
    byteOffset += blockSize;
  }
  // These pointers lead into this object, which is neither copied nor moved, so they hold as long
  // as the prototype lives.
  if (!morph.empty()) attach.back().morph = {&morph, &morphIndex, &morphSamples};
}

// Fills block with one entry per mesh vertex: the position of its first-frame sample in the shared
// sample buffer, or -1 if the animation does not move it. With ids 7, 9, 7, animated vertices 9,
// 7, two samples per frame and an offset of 100, the block is 101, 100, 101, -1. Repeated ids
// share a sample.
void ProtoMesh::remap(const skarda::MorphAnimation& a, size_t samplesPerFrame,
                      const std::vector<uint32_t>& verticesId, std::vector<int32_t>& block,
                      std::vector<Vantor::Vec4>& samples, size_t sampleOffset) {
  const size_t v4 = (verticesId.size() + 3) / 4 * 4;
  block.assign(v4, -1);
  for (size_t v = 0; v < verticesId.size(); ++v) {
    const auto it = std::find(a.vertices.begin(), a.vertices.end(), verticesId[v]);
    if (it == a.vertices.end()) continue;
    const size_t r = size_t(it - a.vertices.begin());
    // A vertex listed past the samples of one frame would read into the next frame or past the
    // buffer on the GPU: it stays unmoved.
    if (r >= samplesPerFrame) continue;
    const size_t at = sampleOffset + r;
    // The entries are signed 32-bit numbers, so a larger position cannot be stored and the vertex
    // stays unmoved.
    if (at > size_t(INT32_MAX)) continue;
    block[v] = int32_t(at);
  }
  // Samples are widened to four floats, the stride by which the buffer was sized and the offsets
  // are computed.
  samples.resize(a.samples.size());
  for (size_t i = 0; i < a.samples.size(); ++i)
    samples[i] = {a.samples[i].x, a.samples[i].y, a.samples[i].z, 0.f};
}

// The attachments must carry their names before mkNodes matches them, and the nodes must know
// their attachments before mkSubmeshIds runs. A short weight stream is only reported; the skinned
// mesh is built all the same.
void ProtoMesh::fromModelMesh(const skarda::ModelMesh& mesh, bool warnShortWeights) {
  for (const auto& [node, src] : mesh.attachments) {
    PackedMesh packed(src, PackedMesh::PK_Visual);
    attach.emplace_back(packed);
    attach.back().name = node;
    attach.back().shape.reset(PhysicMeshShape::load(std::move(packed)));
  }
  mkNodes(true);
  mkSubmeshIds();
  for (const auto& skin : mesh.meshes) {
    if (warnShortWeights && skin.weights.size() < skin.mesh.positions.size())
      Vantor::Log::e("Vertex stream for skin-mesh \"", fname, "\" is too small");
    PackedMesh packed(skin);
    skined.emplace_back(packed);
  }
  mkPositions();
}

// Copies the hierarchy and, if asked, hangs each attachment on the nodes of the same name. The
// first attachment with a matching name wins, so a later duplicate keeps hasNode false.
void ProtoMesh::mkNodes(bool matchAttachments) {
  if (skeleton == nullptr) return;
  const auto& src = skeleton->nodes;
  nodes.resize(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    nodes[i].parentId  = src[i].parent;
    nodes[i].transform = src[i].tr;
    if (!matchAttachments) continue;
    for (size_t r = 0; r < attach.size(); ++r) {
      if (attach[r].name == src[i].name) {
        nodes[i].attachId = r;
        attach[r].hasNode = true;
        break;
      }
    }
  }
  // Roots have the parent none, the largest size_t, so the bounds check skips them along with
  // parents beyond the node count.
  for (const auto& n : nodes)
    if (n.parentId < nodes.size()) nodes[n.parentId].hasChild = true;
}

// Gives each node a half-open range of submeshId. If node 0 has two textured sub-meshes, node 1
// none and node 2 one, the ranges are 0 to 2, 2 to 2 and 2 to 3. Sub-meshes without a texture are
// left out, and an attachment that no node refers to is not listed.
void ProtoMesh::mkSubmeshIds() {
  auto add = [this](size_t id) {
    const auto& a = attach[id];
    for (size_t r = 0; r < a.sub.size(); ++r) {
      if (a.sub[r].material.tex != nullptr) {
        submeshId.push_back({id, r});
      } else if (!a.sub[r].texName.empty()) {
        Vantor::Log::e("no texture: ", a.sub[r].texName);
      }
    }
  };
  for (auto& n : nodes) {
    n.submeshIdB = submeshId.size();
    if (n.attachId < attach.size()) add(n.attachId);
    n.submeshIdE = submeshId.size();
  }
}

// Keeps the transform relative to the parent node, not the accumulated bind pose; the node index
// leads back to the hierarchy.
void ProtoMesh::mkPositions() {
  if (skeleton == nullptr) return;
  const auto& src = skeleton->nodes;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src[i].name.size() >= 6 && src[i].name.compare(0, 6, "ZS_POS") == 0)
      pos.push_back({src[i].name, src[i].tr, i});
  }
}

// Refers to attachment 0, so the caller adds the mesh first.
void ProtoMesh::mkSingleNode() {
  Node n;
  n.attachId = 0;
  n.transform.identity();
  nodes.push_back(n);
}

// Counts the sub-meshes of all skinned meshes, not skeleton nodes.
size_t ProtoMesh::skinedNodesCount() const {
  size_t n = 0;
  for (const auto& s : skined) n += s.sub.size();
  return n;
}

size_t ProtoMesh::findNode(std::string_view name, size_t def) const {
  return skeleton != nullptr ? skeleton->findNode(name, def) : def;
}

// Points to two corners owned by the skeleton or by this object; the skeleton's box takes
// precedence.
const Vantor::Vec3* ProtoMesh::bbox() const {
  return skeleton != nullptr ? skeleton->bbox : bboxMesh;
}

// The underscore is looked for first: AB_CD.X gives AB, while AB.CD.X has none and gives AB.CD.
std::string ProtoMesh::schemeOf(std::string_view s) {
  if (const size_t u = s.find('_'); u != std::string_view::npos) return std::string(s.substr(0, u));
  if (const size_t d = s.rfind('.'); d != std::string_view::npos) return std::string(s.substr(0, d));
  return std::string(s);
}

void ProtoMesh::setupScheme(std::string_view s) {
  scheme = schemeOf(s);
}

// The frame time comes from the speed if the flag is set or there is no positive duration,
// otherwise from the duration: a speed of 0.125 gives 8 ms, and 1000 ms over 20 frames gives 50
// ms.
ProtoMesh::Morph ProtoMesh::mkAnimation(const skarda::MorphAnimation& a) {
  Morph m;
  m.name      = a.name;
  m.numFrames = a.frame_count;
  // A record without frames has no frame to spread its samples over: it moves nothing.
  m.samplesPerFrame = a.frame_count != 0 ? a.samples.size() / a.frame_count : 0;
  m.layer           = a.layer;
  m.duration        = a.duration > 0 ? saturateCast<uint64_t>(a.duration) : 0;
  // Speed 0, a negative or NaN speed and a frame count of 0 come from files too: the conversion
  // saturates, and a result of 0 still ticks one millisecond per frame.
  float tick = 0;
  if ((a.flags & 0x2) != 0 || !(a.duration > 0))
    tick = 1.f / a.speed;
  else
    tick = a.duration / float(a.frame_count);
  m.tickPerFrame = saturateCast<uint64_t>(tick);
  if (m.tickPerFrame == 0) m.tickPerFrame = 1;
  return m;
}
