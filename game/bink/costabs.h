#pragma once

#include <array>
#include <vector>

namespace Bink {

// Cosine tables for every size m = 2^0 .. 2^17, shared by the whole process and built once on
// first use: entry i is cos(2 pi i / m) for i up to m / 4, mirrored so that entry m / 4 + j
// gives sin(2 pi j / m).
using CosTables = std::array<std::vector<float>, 18>;
const CosTables& ffCosTabs();

}  // namespace Bink
