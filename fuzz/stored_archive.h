#pragma once
// The save archive that hands a target's input to a reader: each part one entry, stored as it is.
// The game's own writer deflates every entry past a few hundred bytes, and setting up the deflater
// for every input cost more than the load it feeds; the reader takes either kind of entry through
// the same calls. A part without bytes writes no entry, as with the game's writer.

#include <game_kit/saves/zipbuilder.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace FuzzArchive {

struct Part {
  std::string name;
  const uint8_t* data = nullptr;
  size_t size         = 0;
};

inline std::vector<uint8_t> stored(std::initializer_list<Part> parts) {
  SavesKit::ZipBuilder zip;
  for (const Part& p : parts)
    if (p.size > 0) zip.add(p.name, std::vector<uint8_t>(p.data, p.data + p.size));
  return zip.build();
}

}  // namespace FuzzArchive
