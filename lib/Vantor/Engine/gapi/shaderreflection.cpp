/*
 * Reads a SPIR-V module through SPIRV-Cross into binding and vertex-input records, and combines
 * the records of several stages into what a pipeline layout needs. `getVertexDecl` and
 * `getBindings` work on one module and throw InvalidShaderModule for a location, binding or stage
 * they cannot represent. `setupLayout` fills fixed slots indexed by binding number, while `merge`
 * builds a list with one record per number; `finalize` then sorts that list and fills its gaps, so
 * that index and binding number agree. Push constants go to the `PushBlock` in both routes, since
 * they have no binding number.
 */
#include "shaderreflection.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/libspirv/bytecode.h>

#include <spirv_cross/spirv_cross.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

namespace Vantor::Detail {

using spirv_cross::Compiler;
using spirv_cross::SPIRType;

namespace {

[[noreturn]] void invalidModule() {
  throw std::system_error(GraphicsErrc::InvalidShaderModule);
}

// Vertex-input locations beyond any GPU's attribute limit: refused before `decl` grows to them.
constexpr uint32_t MaxVertexLocations = 64;

// A resource's own type: the variable's pointer type leads to it.
const SPIRType& resourceType(Compiler& comp, uint32_t typeId) {
  const SPIRType* t = &comp.get_type(typeId);
  if (t->pointer) t = &comp.get_type(t->parent_type);
  return *t;
}

// The length of one array dimension; lengths from specialisation constants take their default.
uint32_t dimension(Compiler& comp, const SPIRType& type, size_t i) {
  // Without the literal flag `array[i]` is the id of a constant, not a length.
  if (type.array_size_literal[i]) return type.array[i];
  return comp.get_constant(type.array[i]).scalar();
}

// SPIRV-Cross keeps the innermost dimension first and a runtime array as length 0.
bool isRuntimeArray(Compiler& comp, const SPIRType& type) {
  if (type.array.empty()) return false;
  for (size_t i = 0; i < type.array.size(); ++i)
    if (type.array_size_literal[i] && type.array[i] == 0) return true;
  // An innermost length of 1 counts as a runtime array too. `getBindings` turns it back into a
  // single resource when the module does not use descriptor indexing.
  return dimension(comp, type, 0) <= 1;
}

// Gives 1 for a plain resource, 0 for a runtime array and otherwise the product of the dimensions:
// [4][3] gives 12.
uint32_t arraySize(Compiler& comp, const SPIRType& type) {
  if (type.array.empty()) return 1;
  if (isRuntimeArray(comp, type)) return 0;
  uint32_t n = 1;
  for (size_t i = 0; i < type.array.size(); ++i) n *= dimension(comp, type, i);
  return n;
}

// The end of the member placed last: its offset plus its declared size.
uint32_t declaredSize(Compiler& comp, const SPIRType& type) {
  if (type.member_types.empty()) return 0;
  uint32_t at = 0, offset = 0;
  for (uint32_t i = 0; i < uint32_t(type.member_types.size()); ++i) {
    const uint32_t off = comp.type_struct_member_offset(type, i);
    // Members need not be declared in offset order, so the greatest offset decides, not the last
    // index. With members at 0 and 16, the second a vec3 of 12 bytes, the block ends at 28.
    if (i == 0 || off > offset) {
      offset = off;
      at     = i;
    }
  }
  return offset + uint32_t(comp.get_declared_struct_member_size(type, at));
}

// The stride of the block's first runtime-array member: what one more element adds.
uint32_t runtimeStride(Compiler& comp, const SPIRType& type) {
  for (uint32_t i = 0; i < uint32_t(type.member_types.size()); ++i) {
    const SPIRType& m = comp.get_type(type.member_types[i]);
    // The last entry of `array` is the outermost dimension, the one that a block may leave open.
    // The zero is a length only if the literal flag is set.
    if (!m.array.empty() && m.array_size_literal.back() && m.array.back() == 0)
      return comp.type_struct_member_array_stride(type, i);
  }
  return 0;
}

bool is3D(const SPIRType& type) {
  return type.array.empty() &&
         (type.basetype == SPIRType::Image || type.basetype == SPIRType::SampledImage) &&
         type.image.dim == spv::Dim3D;
}

// The string literal starting at word `first` of an instruction, cut at the instruction's end.
std::string_view literal(const libspirv::Bytecode::OpCode& op, uint16_t first) {
  if (op.length() <= first) return {};
  // The view points into the module's words and must not outlive them.
  const char* s    = reinterpret_cast<const char*>(&op) + first * sizeof(uint32_t);
  const size_t max = size_t(op.length() - first) * sizeof(uint32_t);
  return std::string_view(s, strnlen(s, max));
}

}  // namespace

void ShaderReflection::getVertexDecl(std::vector<Decl::ComponentType>& out, Compiler& comp) {
  if (comp.get_execution_model() != spv::ExecutionModelVertex) return;
  const auto res = comp.get_shader_resources();
  for (auto& in : res.stage_inputs) {
    const uint32_t loc = comp.get_decoration(in.id, spv::DecorationLocation);
    if (loc >= MaxVertexLocations) invalidModule();
    // Locations the shader skips stay float0: inputs at 0 and 2 give three entries with float0 in
    // the middle.
    if (out.size() <= loc) out.resize(loc + 1, Decl::float0);
    const SPIRType& t = comp.get_type(in.base_type_id);
    const uint32_t n  = t.vecsize;
    if (n < 1 || n > 4 || t.width != 32) invalidModule();
    // The casts rely on the enumerators of `Decl::ComponentType` lying in groups of four, float
    // then int then uint: a float3 becomes 3, an int3 becomes 4 + 3 = 7 and a uint2 becomes 8 + 2
    // = 10.
    switch (t.basetype) {
      case SPIRType::Float:
        out[loc] = Decl::ComponentType(n);
        break;
      case SPIRType::Int:
        out[loc] = Decl::ComponentType(4 + n);
        break;
      case SPIRType::UInt:
        out[loc] = Decl::ComponentType(8 + n);
        break;
      default:
        invalidModule();
    }
  }
}

void ShaderReflection::getBindings(std::vector<Binding>& out, Compiler& comp, const uint32_t* spirv,
                                   size_t words) {
  const Stage stage = getExecutionModel(comp);
  const auto res    = comp.get_shader_resources();
  const size_t from = out.size();

  // The returned reference points into `out` and holds only until the next `add`, which may move
  // the records.
  auto add = [&](const spirv_cross::Resource& r, Class cls) -> Binding& {
    const SPIRType& t = resourceType(comp, r.type_id);
    Binding b;
    b.layout = comp.get_decoration(r.id, spv::DecorationBinding);
    // The number later serves as an array index and a shift count in `setupLayout`, so it is
    // bounded here. Push constants carry no binding and skip the test.
    if (cls != Push && b.layout >= MaxBindings) invalidModule();
    b.cls          = cls;
    b.stage        = stage;
    b.spvId        = r.id;
    b.arraySize    = arraySize(comp, t);
    b.runtimeSized = cls != Push && isRuntimeArray(comp, t);
    b.mslBinding   = 0xFFFFFFFF;
    b.mslBinding2  = 0xFFFFFFFF;
    b.mslSize      = 0;
    out.push_back(b);
    return out.back();
  };

  for (auto& r : res.sampled_images) add(r, Texture).is3DImage = is3D(resourceType(comp, r.type_id));
  for (auto& r : res.separate_images) add(r, Image).is3DImage = is3D(resourceType(comp, r.type_id));
  for (auto& r : res.separate_samplers) add(r, Sampler);
  for (auto& r : res.uniform_buffers)
    add(r, Ubo).byteSize = declaredSize(comp, resourceType(comp, r.type_id));
  for (auto& r : res.storage_buffers) {
    // NonWritable has to cover the whole block: one writable member makes it SsboRW, which
    // `setupLayout` also enters in the write mask.
    const bool readOnly = comp.get_buffer_block_flags(r.id).get(spv::DecorationNonWritable);
    Binding& b          = add(r, readOnly ? SsboR : SsboRW);
    const SPIRType& t   = resourceType(comp, r.type_id);
    b.byteSize          = declaredSize(comp, t);
    b.varByteSize       = runtimeStride(comp, t);
  }
  for (auto& r : res.storage_images) add(r, ImgRW).is3DImage = is3D(resourceType(comp, r.type_id));
  for (auto& r : res.acceleration_structures) add(r, Tlas);
  for (auto& r : res.push_constant_buffers)
    add(r, Push).byteSize = declaredSize(comp, resourceType(comp, r.type_id));

  bool arrays = false;
  // Looks only at the records added by this call, and spares modules without arrays the scan for
  // extensions.
  for (size_t i = from; i < out.size(); ++i) arrays = arrays || out[i].runtimeSized || out[i].arraySize > 1;
  if (arrays && !canHaveRuntimeArrays(comp, spirv, words)) {
    // Without descriptor indexing an array of one (or of unknown length) is a single resource.
    for (size_t i = from; i < out.size(); ++i) {
      // A fixed array of four keeps its arraySize of 4 and loses nothing here; only the unknown
      // length 0 becomes 1.
      out[i].runtimeSized = false;
      if (out[i].arraySize == 0) out[i].arraySize = 1;
    }
  }
}

// Both overloads below end here, so a stage read through the compiler and one read from the
// bytecode map alike, and models outside this list, such as the ray tracing ones, are refused.
ShaderReflection::Stage ShaderReflection::getExecutionModel(spv::ExecutionModel model) {
  switch (model) {
    case spv::ExecutionModelVertex:
      return Vertex;
    case spv::ExecutionModelTessellationControl:
      return Control;
    case spv::ExecutionModelTessellationEvaluation:
      return Evaluate;
    case spv::ExecutionModelGeometry:
      return Geometry;
    case spv::ExecutionModelFragment:
      return Fragment;
    case spv::ExecutionModelGLCompute:
      return Compute;
    case spv::ExecutionModelTaskNV:
    case spv::ExecutionModelTaskEXT:
      return Task;
    case spv::ExecutionModelMeshNV:
    case spv::ExecutionModelMeshEXT:
      return Mesh;
    default:
      invalidModule();
  }
}

ShaderReflection::Stage ShaderReflection::getExecutionModel(Compiler& comp) {
  return getExecutionModel(comp.get_execution_model());
}

ShaderReflection::Stage ShaderReflection::getExecutionModel(const libspirv::Bytecode& code) {
  return getExecutionModel(code.findExecutionModel());
}

bool ShaderReflection::canHaveRuntimeArrays(Compiler& comp, const uint32_t* spirv, size_t words) {
  for (auto& e : comp.get_declared_extensions())
    if (e == "SPV_EXT_descriptor_indexing") return true;
  const libspirv::Bytecode code(spirv, words);
  // From SPIR-V 1.5 descriptor indexing is part of the core and a module need not declare the
  // extension, so the GLSL extension recorded by the front end is accepted as well. That record is
  // debug information, which a stripped module lacks.
  for (auto it = code.begin(); it != code.end(); ++it)
    if (it->op() == spv::OpSourceExtension && literal(*it, 1) == "GL_EXT_nonuniform_qualifier") return true;
  return false;
}

// Fixed arrays of more than one element count as well, not just runtime ones.
bool ShaderReflection::hasRuntimeArrays(const std::vector<Binding>& lay) {
  for (auto& b : lay)
    if (b.runtimeSized || b.arraySize > 1) return true;
  return false;
}

void ShaderReflection::setupLayout(PushBlock& pb, LayoutDesc& lay, SyncDesc& sync,
                                   const std::vector<Binding>** stages, size_t count) {
  // `Count` marks a slot that no stage uses. The other fields of `lay`, and `pb` and `sync`, are
  // only widened below, so the caller has to pass them in their initial state.
  for (auto& b : lay.bindings) b = Count;
  for (size_t s = 0; s < count; ++s) {
    if (stages[s] == nullptr) continue;
    for (auto& b : *stages[s]) {
      if (b.cls == Push) {
        pb.stage |= b.stage;
        pb.size = std::max({pb.size, b.byteSize, b.mslSize});
        continue;
      }
      // Reflection refuses such modules; records made elsewhere must not write past the layout.
      if (b.layout >= MaxBindings) invalidModule();
      const uint32_t i   = b.layout;
      // The masks hold one bit per slot, so MaxBindings must not exceed the 32 bits of the shifted
      // value.
      const uint32_t bit = 1u << i;
      lay.bindings[i]    = b.cls;
      // Stages may declare the same slot with different sizes, so the largest wins: a block of 16
      // bytes in one stage and 64 in another gives 64.
      lay.count[i]       = std::max(lay.count[i], b.arraySize);
      lay.stage[i] |= b.stage;
      if (b.runtimeSized) {
        lay.runtime |= bit;
        lay.array |= bit;
      } else if (b.arraySize > 1) {
        lay.array |= bit;
      }
      lay.active |= bit;
      // An active slot counts as read whatever its class; storage that can be written is entered
      // in both masks.
      sync.read |= bit;
      if (b.cls == SsboRW || b.cls == ImgRW) sync.write |= bit;
      lay.bufferSz[i] = std::max(lay.bufferSz[i], b.byteSize);
      lay.bufferEl[i] = std::max(lay.bufferEl[i], b.varByteSize);
    }
  }
}

void ShaderReflection::merge(std::vector<Binding>& out, PushBlock& pb, const std::vector<Binding>** stages,
                             size_t count) {
  size_t total = 0;
  for (size_t s = 0; s < count; ++s)
    if (stages[s] != nullptr) total += stages[s]->size();
  out.reserve(total);
  for (size_t s = 0; s < count; ++s) {
    if (stages[s] == nullptr) continue;
    for (auto& b : *stages[s]) {
      if (b.cls == Push) {
        pb.stage |= b.stage;
        pb.size = std::max(pb.size, b.byteSize);
        continue;
      }
      // The first stage to name a binding supplies the record, and later ones widen its stage
      // mask, sizes and array length.
      auto found =
          std::find_if(out.begin(), out.end(), [&](const Binding& o) { return o.layout == b.layout; });
      if (found == out.end()) {
        out.push_back(b);
        continue;
      }
      found->stage |= b.stage;
      found->byteSize  = std::max(found->byteSize, b.byteSize);
      found->arraySize = std::max(found->arraySize, b.arraySize);
      found->runtimeSized |= b.runtimeSized;
    }
  }
}

void ShaderReflection::finalize(std::vector<Binding>& out) {
  std::sort(out.begin(), out.end(), [](const Binding& a, const Binding& b) { return a.layout < b.layout; });
  for (size_t i = 0; i < out.size(); ++i) {
    // Bindings 1 and 3 become 0, 1, 2, 3, with holes at 0 and 2 that have no stage and arraySize
    // 0. This expects each number once, as `merge` leaves them: after a duplicate, index and
    // number no longer agree.
    if (out[i].layout <= i) continue;
    Binding hole;
    hole.layout    = uint32_t(i);
    hole.cls       = Class(0);
    hole.stage     = None;
    hole.arraySize = 0;
    out.insert(out.begin() + ptrdiff_t(i), hole);
  }
}

size_t ShaderReflection::sizeofBuffer(const Binding& b, size_t arraylen) {
  // A block with 16 fixed bytes and a stride of 16 takes 3 * 16 + 16 = 64 bytes for three
  // elements. NoFixedSize is a marker, not a size, and must not be added.
  size_t sz = arraylen * size_t(b.varByteSize);
  if (b.byteSize != NoFixedSize) sz += b.byteSize;
  return sz;
}

uint32_t ShaderReflection::mslSizeOf(const SPIRType& type, Compiler& comp) {
  uint32_t offset = 0, size = 0, align = 0;
  for (uint32_t i = 0; i < uint32_t(type.member_types.size()); ++i) {
    const uint32_t off = comp.type_struct_member_offset(type, i);
    // Only members that lie beyond those seen so far count, so `offset` and `size` end up
    // describing the furthest one.
    if (i != 0 && off <= offset) continue;
    offset = off;
    size   = uint32_t(comp.get_declared_struct_member_size(type, i));
    align  = std::max(align, size == 12 ? 16u : size);
  }
  const uint32_t end = offset + size;
  // Rounds up to the largest member size, with 12 bytes taken as 16: a vec4 at 0 and a float at 16
  // end at 20 and give 32. A struct without members has align 0, which must not reach the
  // division.
  return align == 0 ? end : (end + align - 1) / align * align;
}

}  // namespace Vantor::Detail
