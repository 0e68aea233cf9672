#pragma once

#include "graphics/material.h"
#include "graphics/sceneglobals.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/graphics/storagebuffer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class DrawBuckets;
class DrawClusters;
class VisualObjects;

// The GPU-driven draw lists of one object store: one command per distinct set of pipelines (and,
// without bindless drawing, per bucket), each owning a slice of every view's payload. Each frame a
// compute pass per view culls the clusters and compacts the visible meshlets into their command's
// slice, counting them in its indirect record; each command is then drawn with one indirect draw.
class DrawCommands {
 public:
  // The kind of mesh; selects the vertex program family.
  enum Type : uint8_t {
    Landscape = 0,
    Static    = 1,
    Movable   = 2,
    Animated  = 3,
    Pfx       = 4,
    Morph     = 5,
  };

  // Binding slots of the draw pipelines.
  enum UboLinkpackage : uint8_t {
    L_Scene      = 0,
    L_Payload    = 1,
    L_Instance   = 2,
    L_Pfx        = L_Instance,
    L_Bucket     = 3,
    L_Ibo        = 4,
    L_Vbo        = 5,
    L_Diffuse    = 6,
    L_Sampler    = 7,
    L_Shadow0    = 8,
    L_Shadow1    = 9,
    L_MorphId    = 10,
    L_Morph      = 11,
    L_SceneClr   = 12,
    L_GDepth     = 13,
    L_CmdOffsets = 14,
    L_VsmPages   = L_Shadow0,
    L_Lights     = L_Shadow1,
  };

  // Binding slots of the culling passes.
  enum TaskLinkpackage : uint8_t {
    T_Scene      = 0,
    T_Payload    = 1,
    T_Instance   = 2,
    T_Bucket     = 3,
    T_Indirect   = 4,
    T_Clusters   = 5,
    T_Lights     = 6,
    T_HiZ        = 7,
    T_VsmPages   = 8,
    T_CmdOffsets = 9,
  };

  static constexpr uint16_t noCommand = 0xFFFF;
  // Ids are 16 bits wide and the last value is the "not drawn" mark.
  static constexpr size_t maxCommands = 0xFFFF;

  struct DrawCmd {
    const Vantor::RenderPipeline* pMain   = nullptr;
    const Vantor::RenderPipeline* pShadow = nullptr;
    const Vantor::RenderPipeline* pVsm    = nullptr;
    const Vantor::RenderPipeline* pHiZ    = nullptr;
    Type type                  = Landscape;
    Material::AlphaFunc alpha  = Material::Solid;
    uint32_t firstPayload      = 0;
    uint32_t maxPayload        = 0;
    uint32_t bucketId          = 0;
    bool meshShader            = false;

    bool isForwardShading() const { return alpha > Material::AlphaTest && alpha != Material::Ghost; }
    bool isShadowmapRequired() const { return alpha == Material::Transparent; }
    bool isSceneInfoRequired() const { return alpha == Material::Water || alpha == Material::Ghost; }
    bool isTextureInShadowPass() const { return alpha == Material::AlphaTest; }
    bool isBindless() const { return bucketId == 0xFFFFFFFF; }
    bool isMeshShader() const { return meshShader; }
  };

  // The GPU record: a standard indirect draw, whose bytes 4 to 15 double as an indirect mesh-task
  // dispatch, and the first payload entry of the command's slice.
  struct IndirectCmd {
    uint32_t vertexCount   = 0;
    uint32_t instanceCount = 0;
    uint32_t firstVertex   = 0;
    uint32_t firstInstance = 0;
    uint32_t writeOffset   = 0;
  };

  struct View {
    SceneGlobals::VisCamera viewport = SceneGlobals::V_Main;
    Vantor::StorageBuffer visClusters;
    Vantor::StorageBuffer indirectCmd;
    Vantor::StorageBuffer vsmClusters;
  };

  // Where the material pipelines come from: the pipeline library unless a test swapped it.
  using PipelineSource =
      std::function<const Vantor::RenderPipeline*(const Material&, Type, uint8_t pipelineType, bool bindless)>;

  DrawCommands(VisualObjects& owner, DrawBuckets& buckets, DrawClusters& clusters, const SceneGlobals& scene);
  DrawCommands(const DrawCommands&)            = delete;
  DrawCommands& operator=(const DrawCommands&) = delete;
  ~DrawCommands();

  // The command that draws the material for the kind of mesh and bucket; 0xFFFF when nothing draws
  // it (or the ids ran out).
  uint16_t commandId(const Material& mat, Type type, uint32_t bucketId);
  // A negative count is passed as its 32-bit two's complement.
  void addClusters(uint16_t cmdId, uint32_t meshletCount);

  void commit(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void visibilityPass(Vantor::Encoder<Vantor::CommandBuffer>& cmd, int pass);
  void drawCommon(Vantor::Encoder<Vantor::CommandBuffer>& cmd, SceneGlobals::VisCamera view,
                  Material::AlphaFunc alpha);
  void drawHiZ(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void drawVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  void resetRendering();
  bool isViewEnabled(SceneGlobals::VisCamera v) const;

  // Virtual-shadow visibility: the clusters each page draws, packed by command (vsmvisibility.cpp).
  void visibilityVsm(Vantor::Encoder<Vantor::CommandBuffer>& cmd);

  const std::vector<DrawCmd>& commands() const { return cmd; }
  const View& view(SceneGlobals::VisCamera v) const { return views[v]; }
  size_t totalPayload() const { return maxPayload; }

 private:
  void setBindings(Vantor::Encoder<Vantor::CommandBuffer>& enc, const DrawCmd& c, SceneGlobals::VisCamera v);
  void drawOne(Vantor::Encoder<Vantor::CommandBuffer>& enc, const DrawCmd& c, SceneGlobals::VisCamera v,
               const Vantor::RenderPipeline& p);
  bool viewReady(SceneGlobals::VisCamera v) const;

  VisualObjects& owner;
  DrawBuckets& buckets;
  DrawClusters& clusters;
  const SceneGlobals& scene;

  size_t maxPayload = 0;
  std::vector<DrawCmd> cmd;
  std::vector<DrawCmd*> ord;
  bool cmdDurtyBit = false;
  View views[SceneGlobals::V_Count];
  // Device and option facts, fixed at construction.
  bool vsmSupported   = false;
  bool meshShading    = false;
  bool tessellation   = false;
  bool bindlessOption = false;
  Vantor::StorageBuffer vsmIndirectCmd;
  size_t limit = maxCommands;

  static PipelineSource pipelineSource;

  friend struct DrawCommandsAccess;
};

static_assert(sizeof(DrawCommands::IndirectCmd) == 20);
