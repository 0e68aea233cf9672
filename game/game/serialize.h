#pragma once

#include "game/attitude.h"
#include "game/gametime.h"
#include "game/scriptfn.h"
#include "graphics/mesh/pose.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/matrix.h>
#include <skarda/script_types.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Vantor {
class IDevice;
class ODevice;
class Pixmap;
}  // namespace Vantor

namespace skarda {
class DaedalusVm;
class INpc;
struct AnimationSample;
}  // namespace skarda

class World;
class Npc;
class Interactive;
class WayPoint;
class FpLock;
class SaveGameHeader;

// Writes or reads one save archive: a ZIP file whose entries are slash-separated paths. One
// entry is open at a time; its bytes collect in (or are inflated whole into) one buffer.
//
// The writer builds the archive in memory and hands it to the device in finish(), with write
// calls only, so it runs on devices that cannot seek. Every writer must call finish(): a failure
// there is the only report that the archive is incomplete.
class Serialize {
 public:
  enum Version : uint16_t {
    Current    = 55,
    MinVersion = 36,
    Last_2021  = 36,
    Last_2022  = 41,
    Last_2023  = 46,
    Last_2024  = 49,
    Last_2025  = 53,
  };

  // The largest entry a reader inflates; a larger declared size counts as a damaged archive.
  static constexpr uint64_t maxEntrySize = uint64_t(256) << 20;

  // How a writer keeps its entries: deflated when larger than a few hundred bytes, or all stored.
  // An archive kept in memory, or written whole as one entry of another archive that deflates it
  // there, gains nothing from deflating each entry and pays a deflater's set-up for every one.
  enum class Entries { deflateLarge, stored };

  explicit Serialize(Vantor::ODevice& fout, Entries entries = Entries::deflateLarge);
  explicit Serialize(Vantor::IDevice& fin);
  Serialize(const Serialize&)            = delete;
  Serialize& operator=(const Serialize&) = delete;
  // Finalises a writer that missed finish(), swallowing any failure.
  ~Serialize();

  // Stores the open entry, closes the archive and copies it to the device, then flushes it.
  // Throws "unable to write entry in game archive" on any failure; a second call does nothing.
  void finish();

  uint16_t version() const { return wldVer; }
  void setVersion(uint16_t v) { wldVer = v; }
  uint16_t globalVersion() const { return curVer; }
  void setGlobalVersion(uint16_t v) { curVer = v; }

  void setContext(World* w) { ctx = w; }
  World* context() const { return ctx; }
  // The context world's name, or "_" without one.
  std::string_view worldName() const;

  // Selects the entry whose path is the arguments joined (texts as they are, unsigned
  // integers in decimal). A writer always gets true; a reader gets true when the entry exists
  // and holds at least one byte.
  template <class... Args>
  bool setEntry(const Args&... args) {
    buildPath(args...);
    return implSetEntry(path);
  }

  // The number of files and folders directly under the path the arguments build.
  template <class... Args>
  uint32_t directorySize(const Args&... args) {
    buildPath(args...);
    return implDirectorySize(path);
  }

  template <class... Args>
  void write(const Args&... args) {
    (implWrite(args), ...);
  }

  template <class... Args>
  void read(Args&... args) {
    (implRead(args), ...);
  }

  void writeBytes(const void* data, size_t n);
  void readBytes(void* data, size_t n);
  // Throws the read failure unless n more bytes are left in the selected entry: a record's
  // count is checked with it before anything is sized by the count.
  void checkLeft(uint64_t n) const;

  // Reads a script character record into h and binds h to its instance symbol.
  void readNpc(skarda::DaedalusVm& vm, std::shared_ptr<skarda::INpc>& h);

  // An image with the name of the format to encode it in.
  using ImageAs = std::pair<const Vantor::Pixmap&, const char*>;

 private:
  struct Impl;

  template <class... Args>
  void buildPath(const Args&... args) {
    path.clear();
    (appendPath(args), ...);
  }
  void appendPath(std::string_view s) { path.append(s); }
  void appendPath(char c) { path.push_back(c); }
  template <class T>
  requires(std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
           !std::is_same_v<T, char>) void appendPath(T v) {
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof(digits), v);
    path.append(digits, res.ptr);
  }

  bool implSetEntry(std::string_view name);
  uint32_t implDirectorySize(std::string_view prefix);
  void closeEntry();
  void addFolders(std::string_view name, size_t from);
  void writeToDevice(const void* data, size_t n);

  template <class T>
  void writePlain(const T& v) {
    writeBytes(&v, sizeof(v));
  }
  template <class T>
  void readPlain(T& v) {
    readBytes(&v, sizeof(v));
  }

  void implWrite(bool v);
  void implWrite(char v) { writePlain(v); }
  void implWrite(uint8_t v) { writePlain(v); }
  void implWrite(uint16_t v) { writePlain(v); }
  void implWrite(int32_t v) { writePlain(v); }
  void implWrite(uint32_t v) { writePlain(v); }
  void implWrite(uint64_t v) { writePlain(v); }
  void implWrite(int64_t v) { writePlain(v); }
  void implWrite(float v) { writePlain(v); }
  void implWrite(skarda::DaedalusDataType v) { writePlain(uint32_t(v)); }
  void implWrite(WalkBit v) { writePlain(uint8_t(v)); }
  void implWrite(BodyState v) { writePlain(uint32_t(v)); }
  void implWrite(Attitude v) { writePlain(int32_t(v)); }
  void implWrite(WeaponState v) { writePlain(uint8_t(v)); }
  void implWrite(Version v) { writePlain(uint16_t(v)); }
  void implWrite(const Vantor::Vec3& v);
  void implWrite(const Vantor::Matrix4x4& v);
  void implWrite(const skarda::AnimationSample& v);
  void implWrite(std::string_view s);
  void implWrite(const std::string& s) { implWrite(std::string_view(s)); }
  template <size_t N>
  void implWrite(const char (&s)[N]) {
    implWrite(std::string_view(s));
  }
  void implWrite(const std::vector<bool>& v);
  void implWrite(const std::vector<std::string>& v);
  template <class T>
  requires std::is_arithmetic_v<T>
  void implWrite(const std::vector<T>& v) {
    implWrite(uint32_t(v.size()));
    writeBytes(v.data(), v.size() * sizeof(T));
  }
  template <class T, size_t N>
  requires std::is_arithmetic_v<T>
  void implWrite(const T (&v)[N]) { writeBytes(v, sizeof(v)); }
  template <size_t N>
  void implWrite(const std::string (&v)[N]) {
    for (auto& s : v) implWrite(s);
  }
  void implWrite(const SaveGameHeader& h);
  void implWrite(const Vantor::Pixmap& p);
  void implWrite(const ImageAs& p);
  void implWrite(const skarda::INpc& h);
  void implWrite(const FpLock& fp);
  void implWrite(const WayPoint* wp);
  void implWrite(const ScriptFn& fn);
  void implWrite(const Npc* npc);
  void implWrite(const Interactive* mobsi);

  void implRead(bool& v);
  void implRead(char& v) { readPlain(v); }
  void implRead(uint8_t& v) { readPlain(v); }
  void implRead(uint16_t& v) { readPlain(v); }
  void implRead(int32_t& v) { readPlain(v); }
  void implRead(uint32_t& v) { readPlain(v); }
  void implRead(uint64_t& v) { readPlain(v); }
  void implRead(int64_t& v) { readPlain(v); }
  void implRead(float& v) { readPlain(v); }
  // Saved enumerations hold their fixed underlying type (see the implWrite overloads above).
  template <class E>
  requires std::is_enum_v<E>
  void implRead(E& v) {
    std::underlying_type_t<E> x{};
    readPlain(x);
    v = E(x);
  }
  void implRead(Vantor::Vec3& v);
  void implRead(Vantor::Matrix4x4& v);
  void implRead(skarda::AnimationSample& v);
  void implRead(std::string& s);
  void implRead(std::vector<bool>& v);
  void implRead(std::vector<std::string>& v);
  template <class T>
  requires std::is_arithmetic_v<T>
  void implRead(std::vector<T>& v) {
    uint32_t n = 0;
    implRead(n);
    // A corrupt count must fail here, before it sizes anything.
    checkLeft(uint64_t(n) * sizeof(T));
    v.resize(n);
    readBytes(v.data(), v.size() * sizeof(T));
  }
  template <class T, size_t N>
  requires std::is_arithmetic_v<T>
  void implRead(T (&v)[N]) { readBytes(v, sizeof(v)); }
  template <size_t N>
  void implRead(std::string (&v)[N]) {
    for (auto& s : v) implRead(s);
  }
  void implRead(SaveGameHeader& h);
  void implRead(Vantor::Pixmap& p);
  void implRead(FpLock& fp);
  void implRead(const WayPoint*& wp);
  void implRead(ScriptFn& fn);
  void implRead(Npc*& npc);
  void implRead(const Npc*& npc);
  void implRead(Interactive*& mobsi);

  uint16_t curVer = Version::Current;
  uint16_t wldVer = Version::Current;
  std::string tmpStr;
  std::unordered_set<std::string> outFileList;
  World* ctx = nullptr;
  std::unique_ptr<Impl> impl;
  std::string entryName;
  std::vector<uint8_t> entryBuf;
  uint64_t curOffset    = 0;
  uint64_t readOffset   = 0;
  Vantor::ODevice* fout = nullptr;
  Vantor::IDevice* fin  = nullptr;
  bool finished         = false;
  Entries entries       = Entries::deflateLarge;
  // Paths are built here; reserved once, so a path within that room allocates nothing.
  std::string path;
};
