#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "binkfile.h"

namespace BinkKit {

// The byte of plane p (0 Y, 1 U, 2 V) at (x, y) of that plane's block grid.
using PlaneBytes = std::function<uint8_t(int plane, uint32_t x, uint32_t y)>;

// A video section of raw blocks: every byte of the three planes' block grids is the given one, so
// the decoded planes hold exactly those bytes.
std::vector<uint8_t> rawPictureSection(uint32_t w, uint32_t h, const PlaneBytes& bytes);

// A section of fill blocks: every luma byte y, every chroma byte u and v.
std::vector<uint8_t> filledSection(uint32_t w, uint32_t h, int y, int u, int v);

// A luma-only section whose blocks carry a type the decoder rejects as broken video data.
std::vector<uint8_t> brokenSection(uint32_t w, uint32_t h);

// A video of w x h at num / den frames per second; frame f is filled with luma 10 + f (wrapping
// below 256), chroma 100 and 140, and carries an empty audio section for each track.
FileLayout filledVideo(uint32_t w, uint32_t h, int frames, std::vector<TrackLayout> tracks = {},
                       uint32_t num = 25, uint32_t den = 1);

}  // namespace BinkKit
