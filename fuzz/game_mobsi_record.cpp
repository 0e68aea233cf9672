// A usable object's save record through Interactive::load: a door, a chest or a ladder of a kit
// level, each with a model whose nodes make its attach positions. The first byte picks the object
// (its low two bits, mod 3), the save version (bits 2 to 4) and whether the last part of the input is the
// chest's "/inventory" entry (bit 5, with that part's length in the next two bytes); the rest is
// the object's entry. What loads must save and load back to the same bytes, and then tick. The
// chest-contents and ladder-name parsers of level records read the raw input as well.
// Read failures are expected outcomes; crashes, leaks, hangs and huge allocations are not.
#include "default_flags.h"
#include "item_world.h"
#include "stored_archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

using namespace ItemWorldKit;

Shell* shell = nullptr;
constexpr uint32_t objectId = 7;

std::vector<uint8_t> save(Level& l, const Interactive& o) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(l.world.get());
    s.setEntry(mobsiEntry(objectId, "/data"));
    o.save(s);
  });
}

void load(Level& l, Interactive& o, const std::vector<uint8_t>& zip, uint16_t version) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(l.world.get());
  fin.setVersion(version);
  // An empty input part writes no entry at all.
  if (!fin.setEntry(mobsiEntry(objectId, "/data"))) throw std::runtime_error("no entry");
  o.load(fin);
  o.postValidate();
}

bool sameSave(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y) {
  for (const char* part : {"/data", "/inventory"})
    if (entryOf(x, mobsiEntry(objectId, part)) != entryOf(y, mobsiEntry(objectId, part))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (shell == nullptr) shell = new Shell();
  if (size < 1) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  for (const auto& c : Interactive::parseContents(raw))
    if (c.name.empty() || c.count == 0) std::abort();
  if (Interactive::ladderSteps(raw) < 0) std::abort();

  const Kind kind        = Kind((data[0] & 3) % kinds);
  const uint16_t version = versions[(data[0] >> 2) & 7];
  size_t begin = 1, dataEnd = size;
  const bool withInventory = (data[0] & 0x20) != 0;
  if (withInventory) {
    if (size < 3) return 0;
    const size_t inv = size_t(data[1]) | size_t(data[2]) << 8;
    begin            = 3;
    if (inv > size - begin) return 0;
    dataEnd = size - inv;
  }
  Level l(*shell);
  const auto zip = FuzzArchive::stored({{mobsiEntry(objectId, "/data"), data + begin, dataEnd - begin},
                                        {mobsiEntry(objectId, "/inventory"), data + dataEnd, size - dataEnd}});

  auto first = l.object(kind, objectId);
  try {
    load(l, *first, zip, version);
  } catch (const std::exception&) {
    return 0;
  }
  if (first->stateId() < -1 || first->stateId() > first->stateNum) std::abort();
  const auto once = save(l, *first);
  {
    auto second = l.object(kind, objectId);
    load(l, *second, once, Serialize::Current);
    if (!sameSave(save(l, *second), once)) std::abort();
  }
  // With its users dropped as unresolved, the object rewinds on its own.
  for (int i = 0; i < 8; ++i) {
    l.world->setTickCount(l.world->tickCount() + 100);
    first->tick(100);
  }
  return 0;
}
