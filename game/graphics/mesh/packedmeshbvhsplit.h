#pragma once

#include "packedmesh.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// How the two ray-tracing hierarchy builders cut ranges of fragments, beside the surface-area
// split of PackedMesh. Defined with it in packedmeshbvh.cpp.
namespace PackedMeshBvhSplit {

// Reorders a range and returns the left part's size (and true).
using Rule = std::pair<std::uint32_t, bool> (*)(PackedMesh::Fragment* frag, std::size_t size);

// Halves a range along the longest axis of its centroids.
std::pair<std::uint32_t, bool> median(PackedMesh::Fragment* frag, std::size_t size);

// No leaf of either hierarchy lies deeper than the tracer's traversal stack holds, in binary levels.
constexpr std::size_t MaxTreeDepth = 64;
// The binary levels halving needs below a range: ceil(log2(size)).
std::size_t medianLevels(std::size_t size);
// The rule for a range of `size` fragments whose node lies `levels` binary levels deep: halving
// once the surface-area split could reach past MaxTreeDepth.
Rule ruleAt(std::size_t levels, std::size_t size);

// PackedMesh::packBlocks with the given rule for every cut.
void packBlocks(PackedMesh::Block* out, std::uint32_t& outSz, std::uint8_t destSz, PackedMesh::Fragment* frag,
                std::size_t size, Rule rule);

}  // namespace PackedMeshBvhSplit
