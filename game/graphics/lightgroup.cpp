/*
 * Keeps a table of light sources on the CPU, a parallel table of the records the shaders read, and
 * a bit per slot telling which records changed. Light handles own one slot by index; their setters
 * and tick write the records and mark the bits. updateLights replaces the GPU buffer when the
 * table has outgrown it, otherwise prepareGlobals sends the marked records as a compute patch.
 * When the table has grown, updateLights has to run first, because a patch cannot reach slots past
 * the end of the buffer.
 */
#include "lightgroup.h"

#include "morrak.h"
#include "graphics/shaders.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/utility/log.h>

#include <skarda/archive.h>
#include <skarda/errors.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

constexpr const char* presetsFile = "LIGHTPRESETS.ZEN";

// With no running game instance the default VersionInfo decides; a game number other than 1 is
// read as the second game.
skarda::GameVersion gameVersion() {
  const Morrak* m = Morrak::inst();
  const uint8_t g = m != nullptr ? m->version().game : Morrak::VersionInfo{}.game;
  return g == 1 ? skarda::GameVersion::MORRAK_1 : skarda::GameVersion::MORRAK_2;
}

// The padding field is left out, since a difference there changes nothing visible and should not
// cause an upload.
bool sameRecord(const LightGroup::LightSsbo& a, const LightGroup::LightSsbo& b) {
  return a.pos == b.pos && a.range == b.range && a.color == b.color;
}

}  // namespace

// Handle ------------------------------------------------------------------------------------------

LightGroup::Light::Light(LightGroup& owner, size_t id) : owner(&owner), id(id) {
  // Read without locking: add builds the handle while it still holds sync, and locking a
  // std::mutex twice from one thread is not allowed.
  pos = owner.lightSourceDesc[id].pos;
}

LightGroup::Light::Light(Light&& other) noexcept
    : preset(std::move(other.preset)), range(other.range), owner(other.owner), id(other.id), pos(other.pos),
      enabled(other.enabled) {
  // Without an owner the moved-from handle's destructor releases nothing, so the slot is freed
  // once.
  other.owner = nullptr;
  other.id    = 0;
}

// The slot held before is not freed here: it passes to the other handle and goes back to the group
// when that one is destroyed.
LightGroup::Light& LightGroup::Light::operator=(Light&& other) noexcept {
  std::swap(owner, other.owner);
  std::swap(id, other.id);
  std::swap(preset, other.preset);
  std::swap(range, other.range);
  std::swap(pos, other.pos);
  std::swap(enabled, other.enabled);
  return *this;
}

LightGroup::Light::~Light() {
  if (owner != nullptr) owner->free(id);
}

// The description and the GPU record are changed together under the lock, because tick rebuilds
// the records of animated lights from the description and would otherwise bring the old position
// back.
void LightGroup::Light::setPosition(const Vantor::Vec3& p) {
  pos = p;
  if (owner == nullptr) return;
  std::lock_guard<std::mutex> guard(owner->sync);
  owner->lightSourceDesc[id].setPosition(p);
  owner->lightSourceData[id].pos = p;
  owner->markAsDurtyNoSync(id);
}

void LightGroup::Light::setEnabled(bool e) {
  enabled = e;
  if (owner == nullptr) return;
  std::lock_guard<std::mutex> guard(owner->sync);
  LightSource& src = owner->lightSourceDesc[id];
  src.setEnabled(e);
  // A disabled light keeps its slot and its described range; only the record's range becomes 0, so
  // enabling it again restores the light.
  owner->lightSourceData[id].range = gpuRange(src.rgn, e);
  owner->markAsDurtyNoSync(id);
}

void LightGroup::Light::setRange(float r) {
  range = r;
  if (owner == nullptr) return;
  std::lock_guard<std::mutex> guard(owner->sync);
  LightSource& src = owner->lightSourceDesc[id];
  src.setRange(r);
  // Changing the range of a disabled light leaves its record at 0; the new range shows once it is
  // enabled.
  owner->lightSourceData[id].range = gpuRange(r, src.isEnabled());
  owner->markAsDurtyNoSync(id);
}

void LightGroup::Light::setColor(const Vantor::Vec3& c) {
  if (owner == nullptr) return;
  std::lock_guard<std::mutex> guard(owner->sync);
  owner->lightSourceDesc[id].setColor(c);
  owner->lightSourceData[id].color = c;
  owner->markAsDurtyNoSync(id);
}

void LightGroup::Light::setColor(const std::vector<Vantor::Vec3>& keys, float fps, bool smooth) {
  if (owner == nullptr) return;
  std::lock_guard<std::mutex> guard(owner->sync);
  LightSource& src = owner->lightSourceDesc[id];
  src.setColor(keys, fps, smooth);
  owner->lightSourceData[id].color = src.curClr;
  owner->markAsDurtyNoSync(id);
}

// No record is marked, as the offset alone changes none; for animated lights the next tick brings
// the effect into the record.
void LightGroup::Light::setTimeOffset(uint64_t t) {
  if (owner == nullptr) return;
  std::lock_guard<std::mutex> guard(owner->sync);
  owner->lightSourceDesc[id].setTimeOffset(t);
}

uint64_t LightGroup::Light::effectPrefferedTime() const {
  if (owner == nullptr) return 0;
  std::lock_guard<std::mutex> guard(owner->sync);
  return owner->lightSourceDesc[id].effectPrefferedTime();
}

// Group -------------------------------------------------------------------------------------------

LightGroup::LightGroup(const SceneGlobals& scene) : scene(&scene) {
  // A missing or broken file is logged and not fatal. Presets read before the failure stay,
  // because loadPresets appends straight to the member, and names not found later get the fallback
  // of findPreset.
  try {
    std::unique_ptr<skarda::Read> read;
    auto ar = Resources::openReader(presetsFile, read);
    loadPresets(*ar, gameVersion(), presets);
  } catch (const std::exception&) {
    Vantor::Log::e("unable to load Zen-file: \"", presetsFile, "\"");
  }
}

LightGroup::LightGroup(std::vector<skarda::LightPreset> p) : presets(std::move(p)) {}

void LightGroup::loadPresets(skarda::ReadArchive& ar, skarda::GameVersion version,
                             std::vector<skarda::LightPreset>& out) {
  // The count only bounds the loop: every preset takes bytes of the archive, so a count larger
  // than the file ends at the first object that cannot begin.
  const int32_t count = ar.read_int();
  for (int32_t i = 0; i < count; ++i) {
    skarda::ArchiveObject obj;
    if (!ar.read_object_begin(obj)) throw skarda::ParserError("LightGroup", "preset object expected");
    skarda::LightPreset p;
    p.load(ar, version);
    out.push_back(std::move(p));
    // Fields that load left unread are skipped, so the next turn starts at the following object.
    if (!ar.read_object_end()) ar.skip_object(true);
  }
}

float LightGroup::gpuRange(float r, bool enabled) {
  // A range from a broken preset (negative, not a number) gives no light rather than a record
  // the shaders cannot compare.
  if (!enabled || !(r > 0)) return 0;
  return std::min(r, maxGpuRange);
}

// Names are compared exactly and the first of several equal ones wins. An unknown name is logged
// and gets a shared static preset, so the returned reference is valid in both cases.
const skarda::LightPreset& LightGroup::findPreset(std::string_view name) const {
  for (const skarda::LightPreset& p : presets)
    if (p.preset == name) return p;
  Vantor::Log::e("unknown light preset: \"", name, "\"");
  static const skarda::LightPreset zero = [] {
    skarda::LightPreset z;
    z.light_type             = skarda::LightType::POINT;
    z.quality                = skarda::LightQuality::HIGH;
    z.range_animation_smooth = false;
    z.color_animation_smooth = false;
    z.can_move               = false;
    return z;
  }();
  return zero;
}

// The source is prepared before the lock is taken, so only the slot and its record are handled
// under it. Colour bytes become fractions: 51 turns into 0.2.
LightGroup::Light LightGroup::add(const skarda::LightPreset& preset) {
  LightSource src;
  if (preset.range_animation_scale.empty())
    src.setRange(preset.range);
  else
    src.setRange(preset.range_animation_scale, preset.range, preset.range_animation_fps,
                 preset.range_animation_smooth);
  if (preset.color_animation_list.empty())
    src.setColor(Vantor::Vec3(float(preset.color.r) / 255.f, float(preset.color.g) / 255.f,
                              float(preset.color.b) / 255.f));
  else
    src.setColor(preset.color_animation_list, preset.color_animation_fps, preset.color_animation_smooth);

  std::lock_guard<std::mutex> guard(sync);
  const size_t id  = alloc(src.isDynamic());
  // Taken after alloc, which may grow the tables and move their elements.
  LightSsbo& gpu   = lightSourceData[id];
  gpu.pos          = src.pos;
  gpu.range        = gpuRange(src.rgn, true);
  gpu.color        = src.clr;
  gpu.pading       = 0;
  lightSourceDesc[id] = std::move(src);
  markAsDurtyNoSync(id);
  Light ret(*this, id);
  ret.preset = preset.preset;
  ret.range  = preset.range;
  return ret;
}

LightGroup::Light LightGroup::add(const skarda::VLight& vob) {
  // The cast selects the preset overload; without it this function would call itself without end.
  // That call has released the lock by the time setPosition takes it again.
  Light l = add(static_cast<const skarda::LightPreset&>(vob));
  const Vantor::Vec3 p(vob.position.x, vob.position.y, vob.position.z);
  l.setPosition(p);
  return l;
}

LightGroup::Light LightGroup::add(std::string_view presetName) {
  return add(findPreset(presetName));
}

// The caller must hold sync. The slot freed last is reused first, and both tables grow together so
// one index serves both. The mask is rounded up to whole words: 33 lights need 2.
size_t LightGroup::alloc(bool dynamic) {
  size_t id;
  if (!freeList.empty()) {
    id = freeList.back();
    freeList.pop_back();
  } else {
    id = lightSourceData.size();
    lightSourceData.emplace_back();
    lightSourceDesc.emplace_back();
    duryBit.resize((lightSourceData.size() + 31) / 32, 0);
  }
  if (dynamic) animatedLights.insert(id);
  markAsDurtyNoSync(id);
  return id;
}

// Handles store indices, so remaining slots must not shift. Only the last slot can shrink the
// tables; another one is darkened in place and listed for reuse. Listed indices stay inside the
// table, since a shrink removes just the slot being freed, which is not in the list.
void LightGroup::free(size_t id) {
  std::lock_guard<std::mutex> guard(sync);
  markAsDurtyNoSync(id);
  animatedLights.erase(id);
  if (id + 1 == lightSourceDesc.size()) {
    lightSourceDesc.pop_back();
    lightSourceData.pop_back();
    duryBit.resize((lightSourceData.size() + 31) / 32);
    // The bit of the slot that went may share a word with those that stay.
    if (!duryBit.empty() && lightSourceData.size() % 32 != 0)
      duryBit.back() &= (1u << (lightSourceData.size() % 32)) - 1u;
    // Remembers how far the GPU may still hold removed lights. Freeing slot 4 and then slot 3
    // leaves 5 here, so buildPatch clears both.
    staleEnd = std::max(staleEnd, id + 1);
  } else {
    lightSourceDesc[id].setRange(0);
    lightSourceData[id] = LightSsbo{};
    freeList.push_back(id);
  }
}

void LightGroup::markAsDurty(size_t id) {
  std::lock_guard<std::mutex> guard(sync);
  markAsDurtyNoSync(id);
}

void LightGroup::markAsDurtyNoSync(size_t id) {
  if (id / 32 >= duryBit.size()) return;
  duryBit[id / 32] |= 1u << (id % 32);
}

void LightGroup::resetDurty() {
  std::fill(duryBit.begin(), duryBit.end(), 0);
}

bool LightGroup::isDurty(size_t id) const {
  if (id / 32 >= duryBit.size()) return false;
  return (duryBit[id / 32] >> (id % 32)) & 1u;
}

void LightGroup::dbgLights(DbgPainter& /*p*/) const {}

void LightGroup::tick(uint64_t time) {
  for (size_t id : animatedLights) {
    LightSource& src = lightSourceDesc[id];
    src.update(time);
    LightSsbo next;
    next.pos   = src.pos;
    next.range = gpuRange(src.curRgn, src.isEnabled());
    next.color = src.curClr;
    // An animated light whose values did not change this time, such as one switched off, costs no
    // upload.
    if (sameRecord(next, lightSourceData[id])) continue;
    lightSourceData[id] = next;
    markAsDurtyNoSync(id);
  }
}

// Only growth replaces the buffer; after a shrink the larger one stays in use. The new buffer is
// filled from the whole table, so pending marks and stale slots are settled with it. With no
// lights and no buffer, nothing is made.
bool LightGroup::updateLights() {
  const size_t need = lightSourceData.size() * sizeof(LightSsbo);
  if (lightSourceSsbo.byteSize() >= need) return false;
  Vantor::StorageBuffer next = Resources::device().ssbo(Vantor::BufferHeap::Device, lightSourceData.data(), need);
  Resources::recycle(std::move(lightSourceSsbo));
  lightSourceSsbo = std::move(next);
  resetDurty();
  staleEnd = 0;
  return true;
}

// Neighbouring dirty slots are joined into runs, up to maxRunRecords each. While collecting, dst
// is a slot and src an index into data: dirty slots 3, 4 and 7 give runs (3, 0, 2) and (7, 2, 1),
// written as dst, src, size.
size_t LightGroup::buildPatch(std::vector<Path>& runs, std::vector<LightSsbo>& data) {
  runs.clear();
  data.clear();
  auto append = [&](size_t slot, const LightSsbo& rec) {
    if (!runs.empty()) {
      Path& last = runs.back();
      if (last.dst + last.size == slot && last.size < maxRunRecords) {
        ++last.size;
        data.push_back(rec);
        return;
      }
    }
    runs.push_back(Path{uint32_t(slot), uint32_t(data.size()), 1});
    data.push_back(rec);
  };

  const size_t n = lightSourceData.size();
  for (size_t i = 0; i < n;) {
    // Skips 32 clean slots at once, which is valid only at the start of a mask word.
    if (i % 32 == 0 && duryBit[i / 32] == 0) {
      i += 32;
      continue;
    }
    if (isDurty(i)) append(i, lightSourceData[i]);
    ++i;
  }
  // The table shrank below records the GPU still holds: they go dark, else the shaders, which
  // count lights by the buffer's size, would keep lighting with a destroyed light.
  const size_t gpuCount = lightSourceSsbo.byteSize() / sizeof(LightSsbo);
  // Starts at the current table size, so a slot that was removed and has since been filled again
  // is not darkened. Slots past the end of the GPU buffer were never uploaded and are left out.
  for (size_t i = n; i < std::min(staleEnd, gpuCount); ++i) append(i, LightSsbo{});
  staleEnd = 0;

  if (runs.empty()) return 0;
  resetDurty();
  const uint32_t table = uint32_t(runs.size() * sizeof(Path));
  // Converts to 32-bit words, 8 to a record, with src counted from the start of the patch, where
  // the run table lies. For run (7, 2, 1) dst becomes 56 and size 8; src skips the table and two
  // records.
  for (Path& p : runs) {
    p.dst *= 8;
    p.size *= 8;
    p.src = (table + p.src * uint32_t(sizeof(LightSsbo))) / 4;
  }
  return runs.size();
}

void LightGroup::prepareGlobals(Vantor::Encoder<Vantor::CommandBuffer>& cmd, uint8_t fId) {
  // Until the first rebuild there is no table to patch; the rebuild carries every record.
  if (lightSourceSsbo.isEmpty()) return;
  const size_t count = buildPatch(runsCpu, dataCpu);
  if (count == 0) return;

  const size_t table = runsCpu.size() * sizeof(Path);
  const size_t bytes = table + dataCpu.size() * sizeof(LightSsbo);
  patchCpu.resize(bytes);
  // The run table goes first and the records follow directly, the layout the src offsets were
  // computed for.
  std::memcpy(patchCpu.data(), runsCpu.data(), table);
  std::memcpy(patchCpu.data() + table, dataCpu.data(), dataCpu.size() * sizeof(LightSsbo));

  // Even and odd frame indices use separate upload buffers, so writing this patch does not
  // overwrite the one recorded for the other index.
  Vantor::StorageBuffer& slot = patchSsbo[fId % 2];
  if (slot.byteSize() < bytes) {
    Resources::recycle(std::move(slot));
    slot = Resources::device().ssbo(Vantor::BufferHeap::Upload, Vantor::Uninitialized, bytes);
  }
  slot.update(patchCpu.data(), 0, bytes);

  cmd.setFramebuffer({});
  cmd.setBinding(0, lightSourceSsbo);
  cmd.setBinding(1, slot);
  cmd.setPipeline(Shaders::inst().patch);
  // One workgroup per run.
  cmd.dispatch(count, 1, 1);
}
