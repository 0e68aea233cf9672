#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor_kit {

// Small programs the command-buffer tests draw and dispatch with.
struct SpirvProgram {
  const uint32_t* words = nullptr;
  size_t bytes          = 0;
};

struct RecordingShaders {
  // Vertex: vec2 position at location 0, colour from a vec4 push block.
  static SpirvProgram tintVert();
  // Vertex: the same input, white, no push constants.
  static SpirvProgram plainVert();
  // Fragment: colour times the uniform at binding 0; counts its fragments into binding 1.
  static SpirvProgram countFrag();
  // Compute, 4 wide: binding 0 = binding 1 + the uint push constant.
  static SpirvProgram addComp();
};

}  // namespace vantor_kit
