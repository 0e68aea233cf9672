#include "resources.h"

#include "musicplayer/directmusic.h"

#include <Vantor/io/memreader.h>
#include <Vantor/utility/log.h>
#include <Vantor/utility/textcodec.h>
#include <sonvek/loader.h>

#include <stdexcept>

Vantor::Sound Resources::loadSoundBuffer(std::string_view name) {
  if (name.empty()) return {};
  std::lock_guard guard(inst->sync);

  const skarda::VfsNode* node     = vdfsIndex().find(name);
  std::unique_ptr<skarda::Read> r = node != nullptr ? node->open_read() : nullptr;
  if (r == nullptr) return {};

  // Read into the shared buffer in place: assigning a new vector would give its capacity away.
  std::vector<uint8_t>& buf = inst->fBuff;
  r->seek(0, skarda::Whence::END);
  const size_t size = r->tell();
  r->seek(0, skarda::Whence::BEG);
  buf.resize(size);
  buf.resize(r->read(buf.data(), size));

  try {
    Vantor::MemReader mem(buf.data(), buf.size());
    Vantor::Sound snd(mem);
    // The decoder leaves data of no sound container empty without a word; that is no sound either.
    if (!snd.isEmpty()) return snd;
  } catch (const std::exception&) {
  }
  Vantor::Log::e("unable to load sound \"", name, "\"");
  return {};
}

size_t Resources::soundReadCapacity() {
  return inst->fBuff.capacity();
}

DmSegment* Resources::loadMusicSegment(const char* name) {
  std::lock_guard guard(inst->sync);
  DmSegment* segment = nullptr;
  if (inst->dmLoader == nullptr || DmLoader_getSegment(inst->dmLoader, name, &segment) != DmResult_SUCCESS) {
    Vantor::Log::e("Music segment not found: ", name != nullptr ? name : "");
    return nullptr;
  }
  return segment;
}

Dx8::PatternList Resources::loadDxMusic(std::string_view name) {
  // Without a resource manager there is no music folder to search, as with none registered.
  if (inst == nullptr) throw std::runtime_error("file not found");
  std::lock_guard guard(inst->sync);
  const std::u16string file = Vantor::TextCodec::toUtf16(name);
  return inst->dxMusic->load(file.c_str());
}
