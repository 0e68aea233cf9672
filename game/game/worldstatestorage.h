#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Serialize;
class World;

// A world the player has left, kept as the bytes of a complete save archive of its entries.
class WorldStateStorage {
 public:
  WorldStateStorage() = default;
  // Serialises the world at once; the archive is complete when the constructor returns.
  explicit WorldStateStorage(World& w);
  WorldStateStorage(const WorldStateStorage&)            = default;
  WorldStateStorage(WorldStateStorage&&)                 = default;
  WorldStateStorage& operator=(const WorldStateStorage&) = default;
  WorldStateStorage& operator=(WorldStateStorage&&)      = default;

  bool isEmpty() const { return storage.empty(); }
  // "worlds/" + name + ".zip": the u32 byte count, then the nested archive's bytes.
  void save(Serialize& fout) const;
  void load(Serialize& fin);
  // Equal length and equal bytes after the C tolower of both.
  bool compareName(std::string_view n) const;

  std::string name;
  std::vector<uint8_t> storage;
};
