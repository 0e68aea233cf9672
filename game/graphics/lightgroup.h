#pragma once

#include "graphics/lightsource.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storagebuffer.h>
#include <Vantor/math/basicpoint.h>

#include <skarda/vobs/light.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace skarda {
class ReadArchive;
}  // namespace skarda

class DbgPainter;
class SceneGlobals;

// The point lights of one world: a CPU record and a 32-byte GPU record per slot, animated ranges
// and colours, and a GPU table that receives only the records that changed. Lights may be created
// and released on a loading thread while the main thread marks records: `sync` guards the tables.
class LightGroup {
 public:
  // The GPU record, the same bytes as the struct LightSource of "scene.glsl".
  struct LightSsbo {
    Vantor::Vec3 pos;
    float range = 0;
    Vantor::Vec3 color;
    float pading = 0;
  };
  static_assert(sizeof(LightSsbo) == 32);

  // The largest range the GPU table carries, in centimetres.
  static constexpr float maxGpuRange = 2000.f;
  // Records one upload run copies at most.
  static constexpr uint32_t maxRunRecords = 16;

  // A move-only handle of one light; its destruction frees the slot. A handle made without a group
  // only keeps the position and the switch it was given.
  class Light {
   public:
    Light() = default;
    Light(LightGroup& owner, size_t id);
    Light(Light&& other) noexcept;
    Light& operator=(Light&& other) noexcept;
    Light(const Light&)            = delete;
    Light& operator=(const Light&) = delete;
    ~Light();

    void setPosition(const Vantor::Vec3& p);
    void setPosition(float x, float y, float z) { setPosition(Vantor::Vec3(x, y, z)); }
    void setEnabled(bool e);
    void setRange(float r);
    void setColor(const Vantor::Vec3& c);
    void setColor(const std::vector<Vantor::Vec3>& keys, float fps, bool smooth);
    void setTimeOffset(uint64_t t);
    uint64_t effectPrefferedTime() const;

    const Vantor::Vec3& position() const { return pos; }
    bool isEnabled() const { return enabled; }
    bool isEmpty() const { return owner == nullptr; }
    size_t slot() const { return id; }

    std::string preset;
    float range = 0;

   private:
    LightGroup* owner = nullptr;
    size_t id         = 0;
    Vantor::Vec3 pos;
    bool enabled = true;
  };

  // Loads the presets of "LIGHTPRESETS.ZEN" from the game's archives.
  explicit LightGroup(const SceneGlobals& scene);
  // A group over the given presets, with no scene: its GPU side works only where a device exists.
  explicit LightGroup(std::vector<skarda::LightPreset> presets);
  LightGroup(const LightGroup&)            = delete;
  LightGroup& operator=(const LightGroup&) = delete;

  // Reads a count, then one preset per object, into `out`; a read error passes to the caller with
  // the presets read so far kept.
  static void loadPresets(skarda::ReadArchive& ar, skarda::GameVersion version,
                          std::vector<skarda::LightPreset>& out);

  Light add(const skarda::LightPreset& preset);
  Light add(const skarda::VLight& vob);
  Light add(std::string_view presetName);
  const skarda::LightPreset& findPreset(std::string_view name) const;

  void tick(uint64_t time);
  // Rebuilds the GPU table when it is too small; true when it did.
  bool updateLights();
  void prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId);

  void markAsDurty(size_t id);
  void markAsDurtyNoSync(size_t id);
  void resetDurty();
  void dbgLights(DbgPainter& p) const;

  size_t size() const { return lightSourceDesc.size(); }
  const LightSource& source(size_t id) const { return lightSourceDesc[id]; }
  const LightSsbo& record(size_t id) const { return lightSourceData[id]; }
  bool isDurty(size_t id) const;
  const Vantor::StorageBuffer& lightsSsbo() const { return lightSourceSsbo; }
  const Vantor::StorageBuffer& patchBuffer(uint8_t fId) const { return patchSsbo[fId % 2]; }

  // One upload run in 32-bit words once built: destination, source in the patch buffer, size.
  struct Path {
    uint32_t dst;
    uint32_t src;
    uint32_t size;
  };
  // The runs and records of the next upload, built from the dirty slots (and the zero records of a
  // table that shrank); the dirty bits are cleared. Empty when nothing changed.
  size_t buildPatch(std::vector<Path>& runs, std::vector<LightSsbo>& data);

  std::vector<skarda::LightPreset> presets;

 private:
  size_t alloc(bool dynamic);
  void free(size_t id);
  static float gpuRange(float r, bool enabled);

  const SceneGlobals* scene = nullptr;

 public:
  std::mutex sync;
  std::vector<size_t> freeList;
  std::vector<LightSource> lightSourceDesc;
  std::vector<LightSsbo> lightSourceData;
  std::unordered_set<size_t> animatedLights;
  std::vector<uint32_t> duryBit;
  Vantor::StorageBuffer lightSourceSsbo;
  Vantor::StorageBuffer patchSsbo[2];

 private:
  // GPU records at and beyond the table's size that may still hold a freed light: the shaders
  // count lights by the buffer's size, so they are zeroed with the next upload.
  size_t staleEnd = 0;
  std::vector<Path> runsCpu;
  std::vector<LightSsbo> dataCpu;
  std::vector<uint8_t> patchCpu;
};
