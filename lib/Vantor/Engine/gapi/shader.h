#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Detail {

// What the backend knows of one SPIR-V program, read once when it is made: its stage, resources,
// vertex inputs, work-group size and source file. Needs no device.
class VANTOR_API Shader : public AbstractGraphicsApi::Shader {
 public:
  // `size` in bytes; a size that is no whole number of words throws InvalidShaderModule before
  // anything is parsed. A module the reflection library cannot parse lets its runtime_error through.
  Shader(const void* source, size_t size);

  void fetchBindings(const uint32_t* spirv, size_t words);
  // The file name of `dbg.source`, after its last '/'.
  const char* dbgShortName() const;

  // Refuses with InvalidShaderModule what the reflection library must not see: a module that is
  // not valid SPIR-V.
  static void checkModule(const uint32_t* spirv, size_t words);

  struct Vert {
    std::vector<Decl::ComponentType> decl;
    bool has_baseVertex_baseInstance = false;
  };
  struct Comp {
    IVec3 wgSize;
    bool has_NumworkGroups = false;
  };
  struct Dbg {
    std::string source;
  };

  ShaderReflection::Stage stage = ShaderReflection::Compute;
  std::vector<ShaderReflection::Binding> lay;
  Vert vert;
  Comp comp;
  Dbg dbg;

 protected:
  // An empty shader: stage Compute, no resources.
  Shader() = default;
};

}  // namespace Vantor::Detail
