// The texture and font loaders of the resource manager.
#include "resources.h"

#include "utils/fileext.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/io/memreader.h>
#include <Vantor/utility/log.h>
#include <skarda/errors.h>
#include <skarda/texture.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr std::string_view kDefaultFont = "font_old_10_white.tga";
constexpr size_t kMaxDerivedName        = 127;

// A range test: it relies on the DXT formats standing together in the enumeration, from DXT1 to
// DXT5.
bool isDxt(skarda::TextureFormat f) {
  return f >= skarda::TextureFormat::DXT1 && f <= skarda::TextureFormat::DXT5;
}

std::vector<uint8_t> readWhole(skarda::Read& r) {
  r.seek(0, skarda::Whence::END);
  const size_t size = r.tell();
  r.seek(0, skarda::Whence::BEG);
  std::vector<uint8_t> out(size);
  // Cuts the buffer to the bytes really read, so a short read leaves no zero tail for the decoder.
  out.resize(r.read(out.data(), size));
  return out;
}

uint8_t lowByte(float v) {
  // As int(v * 255) keeps it, but defined for every float: the low byte of the truncated value.
  const float scaled = v * 255.f;
  if (!std::isfinite(scaled)) return 0;
  // Values outside 0 to 1 wrap instead of being clamped: 0.5 gives 127, 2 gives 510 and so 254,
  // and -0.1 gives -25 and so 231.
  double m = std::fmod(std::trunc(double(scaled)), 256.0);
  if (m < 0) m += 256.0;
  return uint8_t(m);
}

}  // namespace

// Compares the channels in turn, so a later one counts only when the earlier ones are equal. 0 and
// -0 rank as equal and share an entry, which fits because colorBytes gives 0 for both.
bool Resources::Less::operator()(const Vantor::Color& a, const Vantor::Color& b) const {
  if (a.r() != b.r()) return a.r() < b.r();
  if (a.g() != b.g()) return a.g() < b.g();
  if (a.b() != b.b()) return a.b() < b.b();
  return a.a() < b.a();
}

size_t Resources::Hash::operator()(const FontKey& k) const {
  size_t h = std::hash<std::string>()(std::get<0>(k));
  h ^= std::hash<int>()(int(std::get<1>(k))) + 0x9e3779b9 + (h << 6) + (h >> 2);
  h ^= std::hash<float>()(std::get<2>(k)) + 0x9e3779b9 + (h << 6) + (h >> 2);
  return h;
}

// Leaves one of two forms in out: a DDS file for DXT formats, still to be decoded, or plain RGBA8
// pixels for the rest. False means there is no usable picture, and the caller goes on to the plain
// file name.
bool Resources::decodeCompiled(skarda::Read& file, CompiledImage& out) {
  skarda::Texture tex;
  tex.load(&file);
  out.w = tex.width();
  out.h = tex.height();
  if (isDxt(tex.format())) {
    out.isDds = true;
    out.dds   = skarda::to_dds(tex);
    return true;
  }
  out.isDds = false;
  // A header that declares no level has no picture to convert.
  if (tex.levels().empty()) return false;
  out.rgba = tex.as_rgba8(0);
  // A header whose sizes disagree with its pixels would make the picture read past them.
  return uint64_t(out.rgba.size()) == uint64_t(out.w) * uint64_t(out.h) * 4u && out.w > 0 && out.h > 0;
}

namespace {

// Any failure in decoding or uploading becomes an empty texture, which implLoadTexture then
// records as not loaded. Mip levels are asked for when forced or when the picture brings more than
// one itself.
Vantor::Texture2d decodeAndUpload(const std::byte* bytes, size_t size, bool forceMips,
                                  const Resources::Upload& upload) {
  try {
    Vantor::MemReader rd(reinterpret_cast<const uint8_t*>(bytes), size);
    Vantor::Pixmap pm(rd);
    return upload(pm, forceMips || pm.mipCount() > 1);
  } catch (...) {
    return {};
  }
}

}  // namespace

Vantor::Texture2d Resources::loadTextureFrom(const skarda::Vfs& vfs, std::string_view name, bool forceMips,
                                             const Upload& upload) {
  if (name.empty()) return {};

  if (FileExt::hasExt(name, "TGA")) {
    // WALL.TGA is looked up first as WALL-C.TEX. hasExt has just matched, so there are four
    // characters to cut.
    std::string compiled(name.substr(0, name.size() - 4));
    compiled += "-C.TEX";
    if (const skarda::VfsNode* node = vfs.find(compiled)) {
      auto r = node->open_read();
      CompiledImage img;
      if (r != nullptr && decodeCompiled(*r, img)) {
        // This result is final: a DDS that fails to decode returns empty without trying the plain
        // name, unlike the RGBA8 path below.
        if (img.isDds) return decodeAndUpload(img.dds.data(), img.dds.size(), forceMips, upload);
        try {
          Vantor::Pixmap pm(img.w, img.h, Vantor::TextureFormat::RGBA8);
          std::memcpy(pm.data(), img.rgba.data(), img.rgba.size());
          // Only level 0 was converted, so mip levels are requested whatever forceMips says.
          return upload(pm, true);
        } catch (...) {
          // The plain name below may still hold a picture.
        }
      }
    }
  }

  const skarda::VfsNode* node = vfs.find(name);
  if (node == nullptr) return {};
  auto r = node->open_read();
  if (r == nullptr) return {};
  const std::vector<uint8_t> bytes = readWhole(*r);
  return decodeAndUpload(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), forceMips, upload);
}

Vantor::Texture2d Resources::implLoadTextureUncached(std::string_view name, bool forceMips) {
  return loadTextureFrom(morrakAssets, name, forceMips,
                         [this](const Vantor::Pixmap& pm, bool mips) { return dev.texture(pm, mips); });
}

// Failures are stored as null, so a missing name is searched for once. The key is the name alone:
// the forceMips of the first call settles the texture that later callers get.
const Vantor::Texture2d* Resources::implLoadTexture(std::string_view name, bool forceMips) {
  std::lock_guard<std::recursive_mutex> guard(sync);
  std::string key(name);
  if (auto it = texCache.find(key); it != texCache.end()) return it->second.get();
  Vantor::Texture2d t = implLoadTextureUncached(name, forceMips);
  std::unique_ptr<Vantor::Texture2d> slot;
  if (!t.isEmpty()) slot = std::make_unique<Vantor::Texture2d>(std::move(t));
  return texCache.emplace(std::move(key), std::move(slot)).first->second.get();
}

const Vantor::Texture2d* Resources::loadTexture(std::string_view name, bool forceMips) {
  // Tools and tests make world objects without a resource manager: nothing loads there.
  if (name.empty() || inst == nullptr) return nullptr;
  return inst->implLoadTexture(name, forceMips);
}

// Replaces the first _V0 and the first _C0: BODY_V0_C0.TGA with 2 and 1 becomes BODY_V2_C1.TGA.
// Names of 128 characters or more come back unchanged, and a shorter one that grows past 127 loses
// its tail.
std::string Resources::variantName(std::string_view name, int32_t iv, int32_t ic) {
  std::string out(name);
  if (name.size() >= 128) return out;
  if (auto at = out.find("_V0"); at != std::string::npos) out.replace(at, 3, "_V" + std::to_string(iv));
  if (auto at = out.find("_C0"); at != std::string::npos) out.replace(at, 3, "_C" + std::to_string(ic));
  if (out.size() > kMaxDerivedName) out.resize(kMaxDerivedName);
  return out;
}

const Vantor::Texture2d* Resources::loadTexture(std::string_view name, int32_t iv, int32_t ic) {
  return loadTexture(variantName(name, iv, ic), false);
}

std::array<uint8_t, 4> Resources::colorBytes(const Vantor::Color& c) {
  return {lowByte(c.r()), lowByte(c.g()), lowByte(c.b()), lowByte(c.a())};
}

const Vantor::Texture2d* Resources::loadTexture(const Vantor::Color& c) {
  // Only all bits zero means no colour: a negative zero still asks for a texture.
  bool zero = true;
  for (int i = 0; i < 4; ++i) zero = zero && std::bit_cast<uint32_t>(c.data()[i]) == 0;
  if (zero) return nullptr;

  std::lock_guard<std::recursive_mutex> guard(inst->sync);
  // Indexing creates a null slot. If the upload throws, the slot stays null and the next request
  // for this colour tries again.
  auto& slot = inst->pixCache[c];
  if (slot == nullptr) {
    const auto px = colorBytes(c);
    Vantor::Pixmap pm(1, 1, Vantor::TextureFormat::RGBA8);
    std::memcpy(pm.data(), px.data(), px.size());
    slot = std::make_unique<Vantor::Texture2d>(inst->dev.texture(pm, true));
  }
  return slot.get();
}

// Bypasses texCache: each call decodes and uploads anew, and the caller owns the result.
Vantor::Texture2d Resources::loadTextureUncached(std::string_view name, bool forceMips) {
  return inst->implLoadTextureUncached(name, forceMips);
}

Vantor::Texture2d Resources::loadTexturePm(const Vantor::Pixmap& pm) {
  // An empty pixmap is replaced by a single zero pixel, so the device is always given a picture
  // with a size.
  if (pm.isEmpty()) {
    Vantor::Pixmap zero(1, 1, Vantor::TextureFormat::R8);
    std::memset(zero.data(), 0, zero.dataSize());
    return inst->dev.texture(zero, true);
  }
  return inst->dev.texture(pm, true);
}

// Upper-cases the ASCII letters and renumbers every _A0: fire_a0.tga with frame 3 becomes
// FIRE_A3.TGA.
std::string Resources::frameName(std::string_view name, size_t frame) {
  std::string upper(name);
  for (auto& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  const std::string tag = "_A" + std::to_string(frame);
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t hit = upper.find("_A0", at);
    if (hit == std::string::npos) break;
    out.append(upper, at, hit - at);
    out += tag;
    // The search resumes after the hit in the source, never in the output. For frame 0 the
    // inserted tag is _A0 itself, and rescanning it would not end.
    at = hit + 3;
  }
  out.append(upper, at, std::string::npos);
  return out;
}

std::vector<const Vantor::Texture2d*> Resources::loadTextureAnim(std::string_view name) {
  std::vector<const Vantor::Texture2d*> frames;
  if (name.size() <= 2) return frames;
  // Without this test frameName would return the same name for every frame, and the loop below
  // would never reach a missing one.
  if (name.find("_A0") == std::string_view::npos && name.find("_a0") == std::string_view::npos) return frames;
  for (size_t i = 0;; ++i) {
    const std::string frame = frameName(name, i);
    if (frame.size() > kMaxDerivedName) break;
    const Vantor::Texture2d* t = loadTexture(frame, false);
    if (t == nullptr) t = loadTexture(frame + ".TGA", false);
    // The first missing frame ends the animation, so frames after a gap are not found. The miss is
    // remembered by implLoadTexture, which makes a repeated call cheap.
    if (t == nullptr) break;
    frames.push_back(t);
  }
  return frames;
}

const VykFont& Resources::font(float scale) {
  return inst->implLoadFont(kDefaultFont, Normal, scale);
}

const VykFont& Resources::font(FontType type, float scale) {
  return inst->implLoadFont(kDefaultFont, type, scale);
}

const VykFont& Resources::font(std::string_view name, FontType type, float scale) {
  if (name.empty()) return inst->implLoadFont(kDefaultFont, Normal, scale);
  return inst->implLoadFont(name, type, scale);
}

const VykFont& Resources::dialogFont(float scale) {
  return inst->implLoadFont(kDefaultFont, Normal, scale);
}

// Guarded by syncFont rather than sync. A font that cannot be read is cached as an empty VykFont,
// so the returned reference is always valid and the error is logged once for each name, type and
// scale.
const VykFont& Resources::implLoadFont(std::string_view name, FontType type, float scale) {
  std::lock_guard<std::recursive_mutex> guard(syncFont);
  FontKey key{std::string(name), type, scale};
  if (auto it = morrakFnt.find(key); it != morrakFnt.end()) return *it->second;

  // Cut at the first dot: font_old_10_white.tga with type Hi leads to font_old_10_white_hi.fnt and
  // font_old_10_white_hi.tga. The other types share the plain files and differ only in colour.
  const std::string base(name.substr(0, name.find('.')));
  const bool hi           = type == Hi;
  const std::string glyph = base + (hi ? "_hi.fnt" : ".fnt");
  const std::string tex   = base + (hi ? "_hi.tga" : ".tga");
  Vantor::Color color(1, 1, 1, 1);
  if (type == Disabled) color = Vantor::Color(1, 1, 1, 0.6f);
  if (type == Yellow) color = Vantor::Color(1, 1, 0.1f, 1);
  if (type == Red) color = Vantor::Color(1, 0, 0, 1);

  std::unique_ptr<VykFont> fnt;
  const skarda::VfsNode* node = morrakAssets.find(glyph);
  auto r                      = node != nullptr ? node->open_read() : nullptr;
  if (r != nullptr) {
    try {
      fnt = std::make_unique<VykFont>(r.get(), tex, color);
      fnt->setScale(scale);
    } catch (const skarda::Error& e) {
      // A damaged glyph file in an archive must not end the game: it draws nothing instead.
      Vantor::Log::e("unable to load font \"", glyph, "\": ", e.what());
      fnt = std::make_unique<VykFont>();
    }
  } else {
    Vantor::Log::e("failed to open resource: ", glyph);
    fnt = std::make_unique<VykFont>();
  }
  return *morrakFnt.emplace(std::move(key), std::move(fnt)).first->second;
}
