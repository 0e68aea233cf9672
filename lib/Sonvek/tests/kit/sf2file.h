// SoundFont 2 files for the black-box comparisons: a writer from a hydra with its pool, and a
// reader (tests only) that turns a file back into a hydra and cuts chosen presets out of it.
#pragma once

#include "hydrabuilder.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sonvek_kit {

// RIFF 'sfbk' with INFO (ifil, isng, INAM), sdta/smpl as 16-bit samples and the nine pdta tables.
std::vector<uint8_t> writeSf2(const Hydra& hydra, const std::string& name = "kit fixture");
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);

// The file's tables as they stand, the pool made of its 16-bit samples; false for a broken file.
bool readSf2(const std::vector<uint8_t>& bytes, Hydra& out);

// The chosen presets (bank, program) with their instruments and samples, renumbered into a small
// hydra whose pool holds only the samples they use (each followed by 46 zero samples).
Hydra cutPresets(const Hydra& font, const std::vector<std::pair<int, int>>& bankProgram);

}  // namespace sonvek_kit
