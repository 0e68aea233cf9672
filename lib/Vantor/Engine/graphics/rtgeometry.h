#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <cstddef>

namespace Vantor {

class StorageBuffer;

// One triangle geometry of a bottom-level acceleration structure: the vertices are read with
// `vboStride`, the indices are `iboSize` entries of class `icls` from index `iboOffset`.
struct RtGeometry {
  const StorageBuffer* vbo = nullptr;
  size_t vboStride         = 0;
  const StorageBuffer* ibo = nullptr;
  Detail::IndexClass icls  = Detail::IndexClass::i32;
  size_t iboOffset         = 0;
  size_t iboSize           = 0;
};

}  // namespace Vantor
