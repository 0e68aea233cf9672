/*
 * Keeps a save game as a ZIP archive and works on one entry at a time, held whole in entryBuf.
 * When writing, values are appended to that buffer; selecting another entry or finishing hands it
 * to libzip, which builds the archive in memory, and finish() copies the result to the device.
 * When reading, selecting an entry inflates and checks it, and the reads then move readOffset
 * through it. The bytes carry no type marks, so each read must mirror its write field for field.
 * References to world objects are stored as ids or names and resolved through ctx; without one
 * they load as null.
 */
#include "serialize.h"

#include "game/savegameheader.h"
#include "game/saveversions.h"
#include "world/fplock.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/io/idevice.h>
#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>
#include <Vantor/io/odevice.h>
#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>
#include <skarda/model_animation.h>
#include <skarda/vm.h>
#include <skarda/vm_errors.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

namespace {
constexpr size_t entryNameRoom  = 256;
// The entry buffer's first room; a longer entry grows it. Kept below the size at which allocators
// (the sanitizers' among them) map and unmap each block afresh: archives are opened often, for
// every stored world and every nested save.
constexpr size_t entryBufRoom   = 0x10000;
constexpr size_t storedMaxBytes = 256;
// Inflating grows the buffer by at most this much at a time, so a declared size that the data
// does not back never allocates up front.
constexpr size_t inflateStep = 0x100000;

[[noreturn]] void failWrite() {
  throw std::runtime_error("unable to write entry in game archive");
}
[[noreturn]] void failFolder() {
  throw std::runtime_error("unable to allocate entry in game archive");
}
[[noreturn]] void failRead() {
  throw std::runtime_error("unable to read save-game file");
}
[[noreturn]] void failLocate() {
  throw std::runtime_error("unable to locate entry in game archive");
}
[[noreturn]] void failNpc(const std::string& name, const char* why) {
  throw skarda::DaedalusVmException("Cannot init " + name + why);
}
}  // namespace

struct Serialize::Impl {
  zip_t* archive       = nullptr;
  zip_source_t* buffer = nullptr;  // the writer's archive in memory, kept past zip_close
  zip_error_t error;               // the reader's source errors
  // The reader's entries by name in ASCII lower case, the first in archive order for names equal
  // but for case: libzip looks up without case by a linear scan, which made a load quadratic.
  std::unordered_map<std::string, zip_uint64_t> byFoldedName;

  static void foldCase(std::string& s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  void indexNames() {
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      // Raw names come back as the bytes in the archive, without libzip guessing and converting
      // their encoding. Folding touches only A to Z, so other bytes must match exactly.
      const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
      if (name == nullptr) continue;
      std::string key(name);
      foldCase(key);
      // emplace leaves a key that is already there alone: of "Hero" at index 2 and "hero" at index
      // 5, a lookup finds index 2.
      byFoldedName.emplace(std::move(key), zip_uint64_t(i));
    }
  }

  Impl() { zip_error_init(&error); }
  // zip_discard releases the archive without writing it, along with the source the archive owns.
  // The writer's buffer has a reference of its own and is released separately.
  ~Impl() {
    if (archive != nullptr) zip_discard(archive);
    if (buffer != nullptr) zip_source_free(buffer);
    zip_error_fini(&error);
  }

  // The reader's source: answers libzip's requests through relative moves of the device.
  static zip_int64_t readFunc(void* opaque, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
};

zip_int64_t Serialize::Impl::readFunc(void* opaque, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto& self  = *static_cast<Serialize*>(opaque);
  auto& err   = self.impl->error;
  // The device is moved by distances, so an absolute target becomes a difference from curOffset:
  // going from 100 to 40 is unget(60). curOffset takes the distance really moved, so it still
  // matches the device after a short move, which is reported as a failure.
  auto moveTo = [&](uint64_t target) {
    if (target > self.curOffset) {
      const uint64_t want = target - self.curOffset;
      const size_t got    = self.fin->seek(size_t(want));
      self.curOffset += got;
      if (got != want) return false;
    } else if (target < self.curOffset) {
      const uint64_t want = self.curOffset - target;
      const size_t got    = self.fin->unget(size_t(want));
      self.curOffset -= got;
      if (got != want) return false;
    }
    return true;
  };

  switch (cmd) {
    // libzip expects data from the first byte after each open, wherever earlier use left the
    // device.
    case ZIP_SOURCE_OPEN:
      if (!moveTo(0)) {
        zip_error_set(&err, ZIP_ER_SEEK, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t got = self.fin->read(data, size_t(len));
      self.curOffset += got;
      return zip_int64_t(got);
    }
    // The device belongs to the caller, so there is nothing to release.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &err);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->size  = self.fin->size();
      st->valid = ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&err, data, len);
    case ZIP_SOURCE_SEEK: {
      // Refuses offsets outside the data, so a damaged directory cannot send the device past it.
      const zip_int64_t target =
          zip_source_seek_compute_offset(self.curOffset, self.fin->size(), data, len, &err);
      if (target < 0) return -1;
      if (!moveTo(uint64_t(target))) {
        zip_error_set(&err, ZIP_ER_SEEK, 0);
        return -1;
      }
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return zip_int64_t(self.curOffset);
    case ZIP_SOURCE_SUPPORTS:
      // libzip opens an archive only from a source that announces seeking, because a ZIP's
      // directory lies at its end. A command added to the switch must be listed here too; -1 ends
      // the list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&err, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

Serialize::Serialize(Vantor::ODevice& fout, Entries entries)
    : impl(std::make_unique<Impl>()), fout(&fout), entries(entries) {
  entryName.reserve(entryNameRoom);
  path.reserve(entryNameRoom);
  entryBuf.reserve(entryBufRoom);

  zip_error_t err;
  zip_error_init(&err);
  impl->buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (impl->buffer != nullptr) {
    // From here there are two references: the archive's, which goes with the archive, and impl's,
    // which lets finish() read the buffer after zip_close and is dropped in ~Impl.
    zip_source_keep(impl->buffer);
    impl->archive = zip_open_from_source(impl->buffer, ZIP_CREATE | ZIP_TRUNCATE, &err);
  }
  zip_error_fini(&err);
  if (impl->archive == nullptr) {
    // The failed open dropped none of the two references.
    if (impl->buffer != nullptr) zip_source_free(impl->buffer);
    // impl is already constructed, so this throw destroys it and ~Impl drops the second reference.
    failWrite();
  }
}

Serialize::Serialize(Vantor::IDevice& fin) : impl(std::make_unique<Impl>()), fin(&fin) {
  entryName.reserve(entryNameRoom);
  path.reserve(entryNameRoom);
  entryBuf.reserve(entryBufRoom);

  // Bytes that hold no archive give a reader on which every entry is missing.
  zip_source_t* src = zip_source_function_create(&Impl::readFunc, this, &impl->error);
  if (src == nullptr) return;
  zip_error_t err;
  zip_error_init(&err);
  impl->archive = zip_open_from_source(src, ZIP_RDONLY, &err);
  zip_error_fini(&err);
  if (impl->archive == nullptr) {
    // A failed open leaves the source with its creator; after a successful one the archive owns it
    // and frees it when discarded.
    zip_source_free(src);
    return;
  }
  impl->indexNames();
}

// The device must outlive a writer, because one left unfinished still writes its whole archive
// here.
Serialize::~Serialize() {
  if (fout != nullptr && !finished) {
    try {
      finish();
    } catch (...) {
      // Nothing can report from here; finish() is the way to learn of the failure.
    }
  }
}

void Serialize::finish() {
  if (fout == nullptr || finished) return;
  // Set before anything can fail, so the destructor does not try a failed finish again.
  finished = true;

  // A last entry that cannot be added does not end the work at once: the archive is closed first,
  // which settles its handle, and the failure is thrown after that.
  bool stored = true;
  try {
    closeEntry();
  } catch (const std::runtime_error&) {
    stored = false;
  }
  // The handle leaves impl before the close. zip_close frees the archive when it succeeds and
  // leaves it to zip_discard when it fails, so ~Impl must not see it in either case.
  zip_t* archive = std::exchange(impl->archive, nullptr);
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    failWrite();
  }
  if (!stored) failWrite();

  zip_source_t* src = impl->buffer;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(src, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) failWrite();
  if (st.size == 0) {
    // libzip writes nothing for an archive without entries; its end record alone is a valid ZIP.
    static const uint8_t emptyArchive[22] = {'P', 'K', 5, 6};
    writeToDevice(emptyArchive, sizeof(emptyArchive));
  } else {
    if (zip_source_open(src) != 0) failWrite();
    // The entry buffer is empty now; its reserved room carries the copy. Only as much of it as the
    // archive needs is filled: most saves are far smaller than the room, and zeroing all of it cost
    // more than writing them.
    entryBuf.resize(size_t(std::min<uint64_t>(entryBuf.capacity(), st.size)));
    uint64_t copied = 0;
    try {
      // With a capacity of 65536 and an archive of 150000 bytes, full reads give 65536, 65536 and
      // 18928. A read that returns nothing before the stated size is reached counts as a failure,
      // and it leaves through the same handler as a device error, so the source gets closed.
      while (copied < st.size) {
        const zip_int64_t n = zip_source_read(src, entryBuf.data(), entryBuf.size());
        if (n <= 0) failWrite();
        writeToDevice(entryBuf.data(), size_t(n));
        copied += uint64_t(n);
      }
    } catch (...) {
      zip_source_close(src);
      entryBuf.clear();
      throw;
    }
    zip_source_close(src);
    entryBuf.clear();
  }
  // SaveSlotWriter::commit() depends on this flush: without it the archive counts as incomplete
  // and the temporary file is removed instead of replacing the slot.
  if (!fout->flush()) failWrite();
}

// curOffset also counts the bytes of a short write, before the exception.
void Serialize::writeToDevice(const void* data, size_t n) {
  const size_t written = fout->write(data, n);
  curOffset += written;
  if (written != n) failWrite();
}

std::string_view Serialize::worldName() const {
  if (ctx == nullptr) return "_";
  return ctx->name();
}

// Selects the entry that later writes or reads work on. A writer first hands the previous entry to
// the archive, so an exception here may concern that one. A reader gets false when the entry is
// missing, and an exception when it exists but cannot be read whole.
bool Serialize::implSetEntry(std::string_view name) {
  if (fout != nullptr) {
    if (finished) failWrite();
    // An empty name closes the current entry and selects none; bytes written after it are dropped
    // at the next close.
    if (name.empty()) {
      closeEntry();
      entryName.clear();
      return true;
    }
    // Measured before closeEntry(), which clears entryName. Folders within the shared beginning
    // were handled with the previous name: from "worlds/a/npc" to "worlds/a/mobsi" p is 9, just
    // past the second slash, so addFolders() has nothing left to look up.
    size_t p         = 0;
    const size_t end = std::min(name.size(), entryName.size());
    while (p < end && name[p] == entryName[p]) ++p;
    try {
      closeEntry();
    } catch (const std::runtime_error&) {
      // The failure is the previous entry's; the new one is selected all the same.
      entryName.assign(name);
      addFolders(entryName, p);
      throw;
    }
    entryName.assign(name);
    addFolders(entryName, p);
    return true;
  }

  entryName.assign(name);
  // Cleared before the lookup, so that after a miss or a failure a read throws instead of
  // returning bytes of the previous entry.
  entryBuf.clear();
  readOffset = 0;
  if (impl->archive == nullptr) return false;
  // entryName keeps the spelling asked for; path only serves as scratch room for the folded key.
  path.assign(entryName);
  Impl::foldCase(path);
  const auto found = impl->byFoldedName.find(path);
  if (found == impl->byFoldedName.end()) return false;
  const zip_uint64_t idx = found->second;

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(impl->archive, zip_uint64_t(idx), ZIP_FL_ENC_RAW, &st) != 0) failRead();
  // Checked before any inflating. The stated size is also what the inflated data is compared with
  // below, so an entry without one cannot be accepted.
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > maxEntrySize) failRead();
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) failRead();

  zip_file_t* file = zip_fopen_index(impl->archive, zip_uint64_t(idx), 0);
  if (file == nullptr) failRead();
  bool sound = true;
  // Each pass adds room for one step and trims it to what was read: 2.5 MiB is taken as 1, 1 and
  // 0.5 MiB when the reads are full. Data that ends early makes zip_fread return 0, so at most one
  // step of room was added in vain.
  while (entryBuf.size() < st.size) {
    const size_t have = entryBuf.size();
    const size_t step = size_t(std::min<uint64_t>(st.size - have, inflateStep));
    entryBuf.resize(have + step);
    const zip_int64_t n = zip_fread(file, entryBuf.data() + have, step);
    if (n <= 0) {
      sound = false;
      break;
    }
    entryBuf.resize(have + size_t(n));
  }
  // libzip checks the CRC only when it meets the end, so one more read must find exactly that.
  uint8_t extra = 0;
  if (sound && zip_fread(file, &extra, 1) != 0) sound = false;
  if (zip_fclose(file) != 0) sound = false;
  if (!sound || entryBuf.size() != st.size) {
    entryBuf.clear();
    failRead();
  }
  // An entry without bytes is answered like a missing one, which fits closeEntry(): it does not
  // add empty entries.
  return !entryBuf.empty();
}

// Adds a directory entry for each folder in the name whose slash is at or after `from`, outermost
// first and once per archive: "worlds/a/npc" gives "worlds/" and then "worlds/a/". A slash that
// ends the name is left out. implDirectorySize() relies on these entries to count subfolders.
void Serialize::addFolders(std::string_view name, size_t from) {
  for (size_t i = from; i + 1 < name.size(); ++i) {
    if (name[i] != '/') continue;
    std::string folder(name.substr(0, i + 1));
    if (outFileList.find(folder) != outFileList.end()) continue;
    const zip_int64_t idx = zip_dir_add(impl->archive, folder.c_str(), ZIP_FL_ENC_GUESS);
    if (idx < 0) failFolder();
    // A folder holds no bytes and is written stored either way, but left to the default method
    // it had the closing archive set up a deflater for it (a few hundred kilobytes, zeroed), once
    // for each folder of a save.
    if (zip_set_file_compression(impl->archive, zip_uint64_t(idx), ZIP_CM_STORE, 0) != 0) failFolder();
    outFileList.insert(std::move(folder));
  }
}

void Serialize::closeEntry() {
  if (fout == nullptr) return;
  // An entry that was selected but got no bytes is not added either, though its folders already
  // were.
  if (entryBuf.empty() || entryName.empty()) {
    // Bytes written while no entry is selected have nowhere to go.
    entryBuf.clear();
    entryName.clear();
    return;
  }
  // The buffer and the name are emptied on every way out, a refused add included.
  struct Reset {
    Serialize& s;
    ~Reset() {
      s.entryBuf.clear();
      s.entryName.clear();
    }
  } reset{*this};

  // libzip reads a source's bytes only in zip_close, when entryBuf has long held other entries, so
  // it needs its own copy. The final 1 passed to zip_source_buffer makes libzip release the copy
  // with free(), hence malloc.
  void* copy = std::malloc(entryBuf.size());
  if (copy == nullptr) failWrite();
  std::memcpy(copy, entryBuf.data(), entryBuf.size());
  zip_source_t* src = zip_source_buffer(impl->archive, copy, entryBuf.size(), 1);
  if (src == nullptr) {
    std::free(copy);
    failWrite();
  }
  // No overwrite flag is given, so a name already in the archive is refused and selecting the same
  // entry for writing twice fails here. Until the add succeeds the source is still ours to free;
  // afterwards the archive owns it.
  const zip_int64_t idx = zip_file_add(impl->archive, entryName.c_str(), src, ZIP_FL_ENC_GUESS);
  if (idx < 0) {
    zip_source_free(src);
    failWrite();
  }
  // Under deflateLarge an entry of 256 bytes is stored and one of 257 is deflated, at level 1, the
  // fastest.
  const bool deflate = entries == Entries::deflateLarge && entryBuf.size() > storedMaxBytes;
  if (zip_set_file_compression(impl->archive, zip_uint64_t(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               deflate ? 1 : 0) != 0)
    failWrite();
}

// Counts the direct children of a folder, whose prefix must include the closing slash. For "npc/"
// the names "npc/0" and "npc/1/" count, while "npc/1/visual" does not, as its slash is not the
// last character. Unlike entry selection, the comparison is case-sensitive.
uint32_t Serialize::implDirectorySize(std::string_view prefix) {
  if (impl->archive == nullptr) return 0;
  const zip_int64_t n = zip_get_num_entries(impl->archive, 0);
  uint32_t count      = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(impl->archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (name == nullptr) failLocate();
    const std::string_view s(name);
    if (s.size() <= prefix.size() || s.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = s.substr(prefix.size());
    const size_t slash          = rest.find('/');
    if (slash == std::string_view::npos || slash + 1 == rest.size()) ++count;
  }
  return count;
}

// Only appends to entryBuf; a failure to store the bytes shows when the next entry is selected or
// in finish().
void Serialize::writeBytes(const void* data, size_t n) {
  // Leaves before the pointer is used, since an empty string_view, as written for a null waypoint,
  // may carry a null one.
  if (n == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  entryBuf.insert(entryBuf.end(), p, p + n);
}

// Throws unless this is a reader with at least n unread bytes in the entry. readOffset does not
// pass the buffer's size, so the subtraction cannot wrap. Readers of counted data call this before
// sizing a container, so a damaged count fails here instead of allocating.
void Serialize::checkLeft(uint64_t n) const {
  if (fin == nullptr || n > entryBuf.size() - readOffset) failRead();
}

void Serialize::readBytes(void* data, size_t n) {
  checkLeft(n);
  if (n == 0) return;
  std::memcpy(data, entryBuf.data() + readOffset, n);
  readOffset += n;
}

void Serialize::implWrite(bool v) {
  writePlain(uint8_t(v ? 1 : 0));
}

void Serialize::implWrite(const Vantor::Vec3& v) {
  write(v.x, v.y, v.z);
}

void Serialize::implWrite(const Vantor::Matrix4x4& v) {
  writeBytes(v.data(), 16 * sizeof(float));
}

// The rotation goes out with w first; implRead() tells this order from the older one by the world
// version.
void Serialize::implWrite(const skarda::AnimationSample& v) {
  write(v.position.x, v.position.y, v.position.z);
  write(v.rotation.w, v.rotation.x, v.rotation.y, v.rotation.z);
}

// A 32-bit byte count and then the bytes, without a terminator: "hero" takes 4 + 4 = 8 bytes.
void Serialize::implWrite(std::string_view s) {
  implWrite(uint32_t(s.size()));
  writeBytes(s.data(), s.size());
}

// Elements of vector<bool> are packed and cannot be copied as a block, so each goes out as one
// byte.
void Serialize::implWrite(const std::vector<bool>& v) {
  implWrite(uint32_t(v.size()));
  for (bool b : v) implWrite(b);
}

void Serialize::implWrite(const std::vector<std::string>& v) {
  implWrite(uint32_t(v.size()));
  for (auto& s : v) implWrite(s);
}

void Serialize::implWrite(const SaveGameHeader& h) {
  h.save(*this);
}

void Serialize::implWrite(const Vantor::Pixmap& p) {
  implWrite(ImageAs(p, "png"));
}

// The encoded image is appended without a length. Its reader hands the decoder the whole rest of
// the entry and moves on by as far as the decoder got.
void Serialize::implWrite(const ImageAs& p) {
  std::vector<uint8_t> encoded;
  encoded.reserve(4 * 1024 * 1024);
  Vantor::MemWriter out(encoded);
  p.first.save(out, p.second);
  writeBytes(encoded.data(), encoded.size());
}

// The symbol index comes first because readNpc() needs it to bind the instance before filling it.
// The order of these fields is the format and must stay the same as in readNpc().
void Serialize::implWrite(const skarda::INpc& h) {
  write(uint32_t(h.symbol_index()), h.id, h.name, h.slot, h.effect, uint32_t(h.type), uint32_t(h.flags));
  write(h.attribute, h.hitchance, h.protection, h.damage);
  write(h.damage_type, h.guild, h.level, h.mission);
  write(h.fight_tactic, h.weapon, h.voice, h.voice_pitch, h.body_mass, h.daily_routine, h.start_aistate);
  write(h.spawnpoint, h.spawn_delay, h.senses, h.senses_range, h.aivar, h.wp);
  write(h.exp, h.exp_next, h.lp, h.bodystate_interruptable_override, h.no_focus);
}

void Serialize::implWrite(const FpLock& fp) {
  fp.save(*this);
}

void Serialize::implWrite(const WayPoint* wp) {
  implWrite(wp == nullptr ? std::string_view() : std::string_view(wp->name));
}

// The index is stored in 32 bits. On a 64-bit platform size_t(-1) does not fit, so it goes out as
// the 32-bit all-ones value, as does any other index too large.
void Serialize::implWrite(const ScriptFn& fn) {
  const bool fits = fn.ptr <= uint32_t(-1);
  implWrite(fits ? uint32_t(fn.ptr) : uint32_t(-1));
}

// The pointer becomes the id ctx gives it; without a context the all-ones id is written.
void Serialize::implWrite(const Npc* npc) {
  implWrite(ctx == nullptr ? uint32_t(-1) : ctx->npcId(npc));
}

void Serialize::implWrite(const Interactive* mobsi) {
  implWrite(ctx == nullptr ? uint32_t(-1) : ctx->mobsiId(mobsi));
}

void Serialize::implRead(bool& v) {
  uint8_t b = 0;
  readPlain(b);
  // Any non-zero byte reads as true. Copying the byte straight into a bool would be undefined for
  // values other than 0 and 1.
  v = b != 0;
}

void Serialize::implRead(Vantor::Vec3& v) {
  read(v.x, v.y, v.z);
}

void Serialize::implRead(Vantor::Matrix4x4& v) {
  float m[16];
  readBytes(m, sizeof(m));
  v.setData(m);
}

void Serialize::implRead(skarda::AnimationSample& v) {
  float f[7];
  readBytes(f, sizeof(f));
  v.position = {f[0], f[1], f[2]};
  // f[3] to f[6] are the rotation in file order. At version 39 that is x, y, z, w, so w is f[6];
  // at version 40 w comes first and is f[3]. wldVer must therefore be set before samples are read.
  if (wldVer <= SaveVersions::animationSampleXyzw)
    v.rotation = {f[6], f[3], f[4], f[5]};
  else
    v.rotation = {f[3], f[4], f[5], f[6]};
}

void Serialize::implRead(std::string& s) {
  uint32_t n = 0;
  implRead(n);
  checkLeft(n);
  s.resize(n);
  readBytes(s.data(), n);
}

void Serialize::implRead(std::vector<bool>& v) {
  uint32_t n = 0;
  implRead(n);
  checkLeft(n);
  v.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    bool b = false;
    implRead(b);
    v[i] = b;
  }
}

void Serialize::implRead(std::vector<std::string>& v) {
  uint32_t n = 0;
  implRead(n);
  // Each string takes at least its four-byte length, so a count of 1000 needs 4000 bytes left. The
  // product is taken in 64 bits, where it cannot wrap.
  checkLeft(uint64_t(n) * sizeof(uint32_t));
  v.resize(n);
  for (auto& s : v) implRead(s);
}

void Serialize::implRead(SaveGameHeader& h) {
  // The new header is read completely before the assignment, so h keeps its old value when reading
  // throws.
  h = SaveGameHeader(*this);
}

void Serialize::implRead(Vantor::Pixmap& p) {
  // Asking for zero bytes only checks that this is a reader.
  checkLeft(0);
  Vantor::MemReader in(entryBuf.data() + readOffset, size_t(entryBuf.size() - readOffset));
  p = Vantor::Pixmap(in);
  // Limited to the bytes left, because checkLeft() needs readOffset to stay within the buffer.
  readOffset += std::min<uint64_t>(in.cursorPosition(), entryBuf.size() - readOffset);
}

void Serialize::implRead(FpLock& fp) {
  fp.load(*this);
}

void Serialize::implRead(const WayPoint*& wp) {
  implRead(tmpStr);
  wp = ctx == nullptr ? nullptr : ctx->findPoint(tmpStr, false);
}

void Serialize::implRead(ScriptFn& fn) {
  uint32_t x = 0;
  implRead(x);
  // The all-ones value is widened by hand: on a 64-bit platform size_t(x) would give 4294967295,
  // which isValid() takes for a function.
  fn.ptr = x == uint32_t(-1) ? size_t(-1) : size_t(x);
}

void Serialize::implRead(Npc*& npc) {
  uint32_t id = 0;
  // The id is consumed even without a context, so the fields after it are read from the right
  // place.
  implRead(id);
  npc = ctx == nullptr ? nullptr : ctx->npcById(id);
}

void Serialize::implRead(const Npc*& npc) {
  Npc* p = nullptr;
  // A const Npc* cannot bind to the Npc*& overload, so the lookup goes through a local pointer.
  implRead(p);
  npc = p;
}

void Serialize::implRead(Interactive*& mobsi) {
  uint32_t id = 0;
  implRead(id);
  mobsi = ctx == nullptr ? nullptr : ctx->mobsi(id);
}

// Reads what implWrite(const skarda::INpc&) stored, creating the object when h is null. An unknown
// symbol is only logged and the fields are still read, which keeps later data in step; a symbol of
// the wrong kind throws before any field is read.
void Serialize::readNpc(skarda::DaedalusVm& vm, std::shared_ptr<skarda::INpc>& h) {
  if (h == nullptr) h = std::make_shared<skarda::INpc>();
  uint32_t id = 0;
  implRead(id);

  skarda::DaedalusSymbol* sym = vm.find_symbol_by_index(id);
  if (sym == nullptr) {
    Vantor::Log::e("Cannot load serialized NPC ", id, ": Symbol not found.");
  } else {
    if (sym->type() != skarda::DaedalusDataType::INSTANCE) failNpc(sym->name(), ": not an instance");
    static const char* const noParent =
        ": parent class not found (did you try to initialize $INSTANCE_HELP?)";
    const skarda::DaedalusSymbol* cls = vm.find_symbol_by_index(sym->parent());
    // A chain longer than the symbol table has gone round in a loop.
    size_t steps = 0;
    // An instance may derive from a prototype rather than directly from a class, so parents are
    // followed until a class is met.
    while (cls != nullptr && cls->type() != skarda::DaedalusDataType::CLASS) {
      if (++steps > vm.symbols().size()) {
        cls = nullptr;
        break;
      }
      cls = vm.find_symbol_by_index(cls->parent());
    }
    if (cls == nullptr) failNpc(sym->name(), noParent);
    // h is an INpc, so the class must be registered for exactly that C++ type before the two are
    // tied together.
    if (cls->registered_type() == nullptr || *cls->registered_type() != typeid(skarda::INpc))
      failNpc(sym->name(), ": parent class is not registered or is registered to a different instance class");
    // Done before the reads below, so that the saved values are the last ones put into the object.
    vm.allocate_instance(h, sym);
  }

  skarda::INpc& n = *h;
  uint32_t type = 0, flags = 0;
  read(n.id, n.name, n.slot, n.effect, type, flags);
  n.type  = skarda::NpcType(type);
  n.flags = skarda::NpcFlag(flags);
  read(n.attribute, n.hitchance, n.protection, n.damage);
  read(n.damage_type, n.guild, n.level, n.mission);
  read(n.fight_tactic, n.weapon, n.voice, n.voice_pitch, n.body_mass, n.daily_routine, n.start_aistate);
  read(n.spawnpoint, n.spawn_delay, n.senses, n.senses_range, n.aivar, n.wp);
  read(n.exp, n.exp_next, n.lp, n.bodystate_interruptable_override, n.no_focus);
}
