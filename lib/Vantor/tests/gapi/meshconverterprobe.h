/*
 * Opens a MeshConverter's ids, tables and single passes to tests, so that they can be checked
 * apart from a whole conversion. A probe holds only a reference and keeps no state of its own, so
 * a temporary one is enough for a single query, and it reads whatever the converter holds at that
 * moment. The varying and constant tables come back as live references, while the name-to-id maps
 * are fresh copies.
 */
#pragma once

#include <Vantor/gapi/spirv/meshconverter.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vantor::Detail {

// Reaches the converter's working state and its single steps.
class MeshConverterProbe {
 public:
  using Varying = MeshConverter::Varying;
  explicit MeshConverterProbe(MeshConverter& c) : c(c) {}

  // Runs just these three steps, in this order, so their results can be read without exec().
  void prepare() {
    c.indexSource();
    c.analyzeBuiltins();
    c.traveseVaryings();
  }
  void constantsInto(libspirv::MutableBytecode& m) { c.emitConstants(m); }

  uint32_t varCount() const { return c.varCount; }
  const std::unordered_map<uint32_t, Varying>& varying() const { return c.varying; }
  const std::vector<uint32_t>& constants() const { return c.constants; }
  std::map<std::string, uint32_t> members() const {
    return {{"mGrow", c.mGrow}, {"mTaskC", c.mTaskC}, {"mVar", c.mVar},
            {"mMeshC", c.mMeshC}, {"mIter", c.mIter}, {"mDesc", c.mDesc}};
  }
  std::map<std::string, uint32_t> builtins() const {
    return {{"gl_NumWorkGroups", c.gl_NumWorkGroups},
            {"gl_WorkGroupSize", c.gl_WorkGroupSize},
            {"gl_WorkGroupID", c.gl_WorkGroupID},
            {"gl_LocalInvocationID", c.gl_LocalInvocationID},
            {"gl_LocalInvocationIndex", c.gl_LocalInvocationIndex},
            {"gl_GlobalInvocationID", c.gl_GlobalInvocationID},
            {"gl_MeshPerVertexEXT", c.gl_MeshPerVertexEXT},
            {"gl_PrimitiveTriangleIndicesEXT", c.gl_PrimitiveTriangleIndicesEXT},
            {"main", c.main},
            {"taskPayload", c.taskPayload},
            {"taskPayloadType", c.taskPayloadType},
            {"usr_WorkGroupID", c.usr_WorkGroupID}};
  }
  const uint32_t* workGroupSize() const { return c.workGroupSize; }
  // The first slot of the varying the source names so.
  uint32_t writeOffset(const std::string& name) const {
    const libspirv::Bytecode& view = c.code;
    for (auto it = view.begin(); it != view.end(); ++it)
      if (it->op() == spv::OpName &&
          name == reinterpret_cast<const char*>(reinterpret_cast<const uint32_t*>(&*it) + 2)) {
        // In OpName, word 1 is the named id and the string starts at word 2. SPIR-V lets several
        // ids share a name, so a match that is no varying does not end the search.
        const auto v = c.varying.find((*it)[1]);
        if (v != c.varying.end()) return v->second.writeOffset;
      }
    // Also the answer for a module stripped of its OpName instructions, so check it before
    // indexing a record.
    return ~0u;
  }
  std::vector<uint32_t> engineVariables() const {
    return {c.vIndirectCmd, c.vDecriptors, c.vScratch, c.vIboPtr, c.vVboPtr, c.vVertCount, c.vTmp};
  }

 private:
  MeshConverter& c;
};

}  // namespace Vantor::Detail

