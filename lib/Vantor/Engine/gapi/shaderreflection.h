#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <spirv/unified1/spirv.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

// The reflection library stays out of the engine's headers: its types are only named here.
namespace spirv_cross {
class Compiler;
struct SPIRType;
}  // namespace spirv_cross

namespace libspirv {
class Bytecode;
}

namespace Vantor::Detail {

// What the backend knows of a shader's resources without parsing its module again: the records
// pipelines merge their stages into and descriptor-set layouts are keyed by.
class VANTOR_API ShaderReflection final {
 public:
  // The bit values equal Vulkan's shader stage bits, so masks pass to the API unchanged.
  enum Stage : uint8_t {
    None     = 0,
    Vertex   = 1,
    Control  = 2,
    Evaluate = 4,
    Geometry = 8,
    Fragment = 16,
    Compute  = 32,
    Task     = 64,
    Mesh     = 128,
  };

  enum Class : uint8_t {
    Ubo     = 0,
    Texture = 1,
    Image   = 2,
    Sampler = 3,
    SsboR   = 4,
    SsboRW  = 5,
    ImgR    = 6,
    ImgRW   = 7,
    Tlas    = 8,
    Push    = 9,
    // Number of classes; in LayoutDesc::bindings it marks an index with nothing bound.
    Count = 10,
  };

  struct Binding {
    uint32_t layout      = 0;
    Class cls            = Ubo;
    Stage stage          = None;
    bool runtimeSized    = false;
    bool is3DImage       = false;
    uint32_t arraySize   = 1;
    uint32_t byteSize    = 0;
    uint32_t varByteSize = 0;
    uint32_t spvId       = 0;
    uint32_t mslBinding  = 0xFFFFFFFF;
    uint32_t mslBinding2 = 0xFFFFFFFF;
    uint32_t mslSize     = 0;
  };

  // The merged resource layout of one pipeline, one entry per binding index.
  struct LayoutDesc {
    Class bindings[MaxBindings]    = {};
    Stage stage[MaxBindings]       = {};
    uint32_t count[MaxBindings]    = {};
    uint32_t bufferSz[MaxBindings] = {};
    uint32_t bufferEl[MaxBindings] = {};
    uint32_t runtime               = 0;
    uint32_t array                 = 0;
    uint32_t active                = 0;

    // Layouts with arrays are served by bindless sets instead of a set written per draw.
    bool isUpdateAfterBind() const { return (runtime | array) != 0; }
    size_t sizeofBuffer(size_t id, size_t arraylen) const {
      return size_t(bufferSz[id]) + arraylen * size_t(bufferEl[id]);
    }
  };

  struct SyncDesc {
    uint32_t read  = 0;
    uint32_t write = 0;
  };

  struct PushBlock {
    Stage stage   = None;
    uint32_t size = 0;
  };

  // A byteSize of all ones: the buffer has no fixed part.
  static constexpr uint32_t NoFixedSize = 0xFFFFFFFF;

  // One entry per vertex-input location; a location without input is float0. Vertex modules only.
  static void getVertexDecl(std::vector<Decl::ComponentType>& out, spirv_cross::Compiler& comp);
  // Appends the module's resources, group by group. A binding index of MaxBindings or above is
  // refused with InvalidShaderModule: it fits no layout.
  static void getBindings(std::vector<Binding>& out, spirv_cross::Compiler& comp, const uint32_t* spirv,
                          size_t words);

  // The stage of an execution model; a model without a stage throws InvalidShaderModule.
  static Stage getExecutionModel(spv::ExecutionModel model);
  static Stage getExecutionModel(spirv_cross::Compiler& comp);
  static Stage getExecutionModel(const libspirv::Bytecode& code);

  // Whether the module may declare unbounded resource arrays (it uses descriptor indexing).
  static bool canHaveRuntimeArrays(spirv_cross::Compiler& comp, const uint32_t* spirv, size_t words);
  static bool hasRuntimeArrays(const std::vector<Binding>& lay);

  // Merges the binding lists of a pipeline's stages; null entries are skipped. The records are
  // expected zero-initialised, only `bindings` is reset here.
  static void setupLayout(PushBlock& pb, LayoutDesc& lay, SyncDesc& sync, const std::vector<Binding>** stages,
                          size_t count);
  // The same merge into a dense list: finalize sorts it and fills the missing indices.
  static void merge(std::vector<Binding>& out, PushBlock& pb, const std::vector<Binding>** stages,
                    size_t count);
  static void finalize(std::vector<Binding>& out);

  static size_t sizeofBuffer(const Binding& b, size_t arraylen);
  // The size of a block by the packing rules of a Metal backend.
  static uint32_t mslSizeOf(const spirv_cross::SPIRType& type, spirv_cross::Compiler& comp);
};

inline constexpr ShaderReflection::Stage operator|(ShaderReflection::Stage a, ShaderReflection::Stage b) {
  return ShaderReflection::Stage(uint8_t(a) | uint8_t(b));
}
inline constexpr ShaderReflection::Stage& operator|=(ShaderReflection::Stage& a, ShaderReflection::Stage b) {
  return a = a | b;
}

}  // namespace Vantor::Detail
