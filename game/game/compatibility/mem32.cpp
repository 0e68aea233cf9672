/*
 * Gives scripts 32-bit addresses and maps them onto host memory. A sorted vector of regions
 * divides the emulated space: alloc and pin cut blocks out of unused regions through firstFit or
 * fixedFit, free and realloc give space back, and compactage joins unused neighbours. Access goes
 * through translate, which finds the region and the host bytes behind an address. Callback regions
 * are mirrors, refreshed by syncRead before use and passed on by syncWrite after a change.
 * Inserting or erasing a region makes indexes and pointers into the vector stale, so the order of
 * lookups and the local copies matter.
 */
#include "mem32.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Nothing is mapped below 0x1000, so address 0 and small offsets from it never resolve. The space
// ends at 0x80001000, which still fits in 32 bits.
constexpr uint64_t kSpaceStart = 0x1000;
constexpr uint64_t kSpaceSize  = 0x80000000;

// Addresses go to the log in its pointer form.
const void* ptr(uint64_t address) {
  return reinterpret_cast<const void*>(uintptr_t(address));
}

uint64_t endOf(const Mem32::Region& r) {
  return uint64_t(r.address) + r.size;
}

// Requests round up to whole alignment units; an empty request still takes one unit, so no block
// is ever zero bytes long.
uint64_t rounded(uint64_t size) {
  if (size == 0) return Mem32::memAlign;
  return (size + Mem32::memAlign - 1) / Mem32::memAlign * Mem32::memAlign;
}

}  // namespace

Mem32::Mem32() {
  Region all;
  all.type    = plain;
  all.address = ptr32_t(kSpaceStart);
  all.size    = uint32_t(kSpaceSize);
  all.status  = S_Unused;
  region.push_back(all);
}

Mem32::~Mem32() {
  // Pinned memory belongs to whoever pinned it and is left alone. A mirror that was never accessed
  // has a null pointer, which free accepts.
  for (Region& r : region)
    if (r.status == S_Allocated || r.status == S_Callback) std::free(r.real);
}

// Blocks start zeroed, and hostBytes counts them against hostBudget; null means an empty request,
// a spent budget or a host without memory.
void* Mem32::hostAlloc(uint64_t size) {
  if (size == 0 || hostBytes + size > hostBudget) return nullptr;
  void* p = std::calloc(size_t(size), 1);
  if (p != nullptr) hostBytes += size;
  return p;
}

// Growing from 16 to 48 bytes zeroes bytes 16 to 47 and adds 32 to hostBytes. On failure the old
// block and the count stay as they were.
void* Mem32::hostRealloc(void* p, uint64_t from, uint64_t to) {
  if (to > from && hostBytes + (to - from) > hostBudget) return nullptr;
  void* q = std::realloc(p, size_t(to));
  if (q == nullptr) return nullptr;
  hostBytes = hostBytes - from + to;
  if (to > from) std::memset(static_cast<uint8_t*>(q) + from, 0, size_t(to - from));
  return q;
}

void Mem32::hostFree(void* p, uint64_t size) {
  if (p == nullptr) return;
  std::free(p);
  hostBytes -= std::min(hostBytes, size);
}

size_t Mem32::find(ptr32_t address) {
  if (address == 0) return npos;
  // Regions are sorted and never overlap: the last one starting at or below the address is the
  // only one that can hold it.
  auto it = std::upper_bound(region.begin(), region.end(), address,
                             [](ptr32_t a, const Region& r) { return a < r.address; });
  if (it == region.begin()) return npos;
  --it;
  if (uint64_t(address) >= endOf(*it) || it->status == S_Unused) return npos;
  return size_t(it - region.begin());
}

size_t Mem32::findStart(ptr32_t address) const {
  auto it = std::lower_bound(region.begin(), region.end(), address,
                             [](const Region& r, ptr32_t a) { return r.address < a; });
  if (it == region.end() || it->address != address) return npos;
  return size_t(it - region.begin());
}

// The region returned is cut to size but still marked unused: the caller must claim it, or call
// compactage to join the pieces again.
size_t Mem32::firstFit(uint32_t size) {
  const uint64_t n = rounded(size);
  if (n > kSpaceSize) return npos;
  for (size_t i = 0; i < region.size(); ++i) {
    Region& r = region[i];
    if (r.status != S_Unused || uint64_t(r.size) < (uint64_t(r.address & 7u) | n)) continue;
    // When n is 16, a larger region at 0x1000 keeps 0x1000 to 0x100F and the rest starts at
    // 0x1010.
    if (r.size > n) {
      Region rest  = r;
      rest.address = ptr32_t(r.address + n);
      rest.size    = uint32_t(r.size - n);
      r.size       = uint32_t(n);
      region.insert(region.begin() + ptrdiff_t(i) + 1, rest);
    }
    return i;
  }
  return npos;
}

// Takes exactly the range asked for, without rounding, out of a single unused region. Four bytes
// at 0x2000 from a region that starts at 0x1000 leave an unused front up to 0x1FFF and a rest from
// 0x2004.
size_t Mem32::fixedFit(ptr32_t address, uint32_t size) {
  if (size == 0) return npos;
  const uint64_t end = uint64_t(address) + size;
  size_t i           = npos;
  for (size_t k = 0; k < region.size(); ++k) {
    if (region[k].address <= address && end <= endOf(region[k])) {
      i = k;
      break;
    }
  }
  if (i == npos) return npos;
  if (region[i].status != S_Unused) {
    Vantor::Log::e("DMA: failed to pin a ", size, " bytes of memory: block is in use");
    return npos;
  }
  if (region[i].address < address) {
    Region back    = region[i];
    back.address   = address;
    back.size      = uint32_t(endOf(region[i]) - address);
    region[i].size = uint32_t(address - region[i].address);
    region.insert(region.begin() + ptrdiff_t(i) + 1, back);
    ++i;
  }
  if (region[i].size > size) {
    Region rest    = region[i];
    rest.address   = ptr32_t(address + size);
    rest.size      = uint32_t(region[i].size - size);
    region[i].size = size;
    region.insert(region.begin() + ptrdiff_t(i) + 1, rest);
  }
  return i;
}

ptr32_t Mem32::alloc(uint32_t size, const char* comment) {
  const size_t i = firstFit(size);
  if (i == npos) return 0;
  // The rounded size is charged to the budget, the same amount that free gives back later.
  void* real = hostAlloc(region[i].size);
  if (real == nullptr) {
    compactage();
    return 0;
  }
  Region& r = region[i];
  r.type    = plain;
  r.real    = real;
  r.comment = comment;
  r.status  = S_Allocated;
  return r.address;
}

// Fails in two ways: a range that can't be had throws, while exhausted host memory returns 0.
ptr32_t Mem32::alloc(ptr32_t address, uint32_t size, const char* comment) {
  const size_t i = fixedFit(address, size);
  if (i == npos) throw std::bad_alloc();
  void* real = hostAlloc(size);
  if (real == nullptr) {
    compactage();
    return 0;
  }
  Region& r = region[i];
  r.type    = plain;
  r.real    = real;
  r.comment = comment;
  r.status  = S_Allocated;
  return address;
}

ptr32_t Mem32::alloc(uint32_t size, Type type, const char* comment) {
  const size_t i = firstFit(size);
  if (i == npos) return 0;
  Region& r = region[i];
  r.type    = type;
  r.real    = nullptr;
  r.comment = comment;
  r.status  = S_Callback;
  return r.address;
}

// Maps the caller's own memory: nothing is copied or charged to the budget, the host object must
// stay valid while the address is in use, and free and realloc refuse the block.
ptr32_t Mem32::pin(void* host, uint32_t size, const char* comment) {
  // An empty host object has no byte to map.
  const size_t i = size == 0 ? npos : firstFit(size);
  if (i == npos) throw std::bad_alloc();
  Region& r = region[i];
  // The block is exactly the host object; the rounding rest behind it belongs to no region.
  r.size    = size;
  r.type    = plain;
  r.real    = host;
  r.comment = comment;
  r.status  = S_Pin;
  return r.address;
}

ptr32_t Mem32::pin(void* host, ptr32_t address, uint32_t size, const char* comment) {
  const size_t i = fixedFit(address, size);
  if (i == npos) throw std::bad_alloc();
  Region& r = region[i];
  r.type    = plain;
  r.real    = host;
  r.comment = comment;
  r.status  = S_Pin;
  return address;
}

ptr32_t Mem32::pin(ptr32_t address, uint32_t size, Type type) {
  const size_t i = fixedFit(address, size);
  if (i == npos) throw std::bad_alloc();
  Region& r = region[i];
  r.type    = type;
  r.real    = nullptr;
  r.comment = nullptr;
  r.status  = S_Callback;
  return address;
}

// Accepts only the exact start of a block made by alloc or realloc. An address inside a block, or
// a pinned or callback one, is logged and left alone; 0 is ignored silently.
void Mem32::free(ptr32_t address) {
  if (address == 0) return;
  const size_t i = findStart(address);
  if (i == npos || region[i].status != S_Allocated) {
    Vantor::Log::e("mem_free: heap block wan't allocated by script: ", ptr(address));
    return;
  }
  Region& r = region[i];
  hostFree(r.real, r.size);
  r.real    = nullptr;
  r.type    = plain;
  r.comment = nullptr;
  r.status  = S_Unused;
  compactage();
}

// Tries the cheapest way first: the same rounded size, shrinking in place, growing into the unused
// region behind, and last a move to a new address. Address 0 acts as a plain allocation, and a
// result of 0 leaves an old block as it was.
ptr32_t Mem32::realloc(ptr32_t address, uint32_t size) {
  const uint64_t n = rounded(size);
  if (n > kSpaceSize) return 0;

  if (address != 0) {
    const size_t i = findStart(address);
    if (i != npos && region[i].status == S_Allocated) {
      Region& r = region[i];
      if (n == r.size) return address;
      if (n < r.size) {
        void* q = hostRealloc(r.real, r.size, n);
        if (q == nullptr) return 0;
        Region rest;
        rest.address = ptr32_t(r.address + n);
        rest.size    = uint32_t(r.size - n);
        r.real       = q;
        r.size       = uint32_t(n);
        region.insert(region.begin() + ptrdiff_t(i) + 1, rest);
        compactage();
        return address;
      }
      if (i + 1 < region.size()) {
        Region& next = region[i + 1];
        if (next.status == S_Unused && next.address == endOf(r) && uint64_t(r.size) + next.size >= n) {
          void* q = hostRealloc(r.real, r.size, n);
          if (q != nullptr) {
            // Growing from 16 to 48 moves the neighbour's start up by 32 and shrinks it by 32; a
            // neighbour that is used up is removed, so no empty region stays behind.
            const uint32_t growth = uint32_t(n - r.size);
            r.real                = q;
            r.size                = uint32_t(n);
            next.address += growth;
            next.size -= growth;
            if (next.size == 0) region.erase(region.begin() + ptrdiff_t(i) + 1);
            return address;
          }
        }
      }
    }
  }

  const size_t fresh = firstFit(uint32_t(n));
  if (fresh == npos) return 0;
  const ptr32_t target = region[fresh].address;
  const uint32_t tsize = region[fresh].size;

  auto undo = [&]() {
    compactage();
    return ptr32_t(0);
  };

  if (address == 0) {
    void* real = hostAlloc(tsize);
    if (real == nullptr) return undo();
    Region& r = region[fresh];
    r.type    = plain;
    r.real    = real;
    r.comment = nullptr;
    r.status  = S_Allocated;
    return target;
  }

  // Looked up after firstFit, whose split may have shifted the positions of later regions.
  const size_t old = find(address);
  if (old == npos) {
    Vantor::Log::e("realloc: address translation failure: ", ptr(address));
    return undo();
  }
  if (region[old].status != S_Allocated) {
    // Pinned and mirrored blocks belong to someone else: never resized, moved or released here.
    Vantor::Log::e("realloc: heap block wan't allocated by script: ", ptr(address));
    return undo();
  }
  Region& from = region[old];
  // The host storage is resized and handed to the new region, so the contents come along and only
  // the emulated address changes.
  void* q      = hostRealloc(from.real, from.size, tsize);
  if (q == nullptr) return undo();
  Region& to   = region[fresh];
  to.type      = from.type;
  to.comment   = from.comment;
  to.real      = q;
  to.status    = S_Allocated;
  from.real    = nullptr;
  from.type    = plain;
  from.comment = nullptr;
  from.status  = S_Unused;
  compactage();
  return target;
}

// Callback regions reserve addresses only; their host bytes are created here at the first access,
// zeroed and charged to the budget. With none left this throws.
void* Mem32::storage(size_t i) {
  Region& r = region[i];
  if (r.status == S_Callback && r.real == nullptr) {
    r.real = hostAlloc(r.size);
    if (r.real == nullptr) throw std::bad_alloc();
  }
  return r.real;
}

// The pointer holds only until a region is inserted or erased, so callers copy the region before
// they run callbacks.
const Mem32::Region* Mem32::translate(ptr32_t address) {
  const size_t i = find(address);
  if (i == npos) return nullptr;
  storage(i);
  return &region[i];
}

// Refreshes the elements that the range touches. With 20-byte elements, 15 bytes at offset 30
// start in element 30 / 20 = 1 and stop before (30 + 15 + 19) / 20 = 3, so elements 1 and 2 are
// read.
void Mem32::syncRead(const Region& r, ptr32_t address, uint64_t size) {
  if (r.type == plain) return;
  auto it = memMap.find(r.type);
  if (it == memMap.end() || it->second.elementSize == 0)
    throw std::logic_error("DMA: callback is not provided for callback memory!");
  // Copies: a callback may install callbacks or allocate, which moves regions and map entries.
  const Callback cb  = it->second;
  const uint32_t es  = cb.elementSize;
  const uint64_t off = uint64_t(address) - r.address;
  // Only whole elements inside the region are handed out, so no callback writes past it.
  const uint64_t last = std::min<uint64_t>((off + size + es - 1) / es, r.size / es);
  uint8_t* const base = static_cast<uint8_t*>(r.real);
  for (uint64_t i = off / es; i < last; ++i)
    if (cb.read) cb.read(base + i * es, uint32_t(i));
}

// Passes the touched elements to the write callback, each one whole. Without such a callback the
// change stays in the mirror and a message is logged.
void Mem32::syncWrite(const Region& r, ptr32_t address, uint64_t size) {
  if (r.type == plain) return;
  auto it = memMap.find(r.type);
  if (it == memMap.end() || !it->second.write || it->second.elementSize == 0) {
    Vantor::Log::e("memSyncWrite: unable to write to mapped memory: ", ptr(address));
    return;
  }
  const Callback cb   = it->second;
  const uint32_t es   = cb.elementSize;
  const uint64_t off  = uint64_t(address) - r.address;
  const uint64_t last = std::min<uint64_t>((off + size + es - 1) / es, r.size / es);
  uint8_t* const base = static_cast<uint8_t*>(r.real);
  for (uint64_t i = off / es; i < last; ++i) cb.write(base + i * es, uint32_t(i));
}

const void* Mem32::deref(ptr32_t address, uint32_t size) {
  const Region* r = translate(address);
  if (r == nullptr) {
    Vantor::Log::e("deref: address translation failure: ", ptr(address));
    return nullptr;
  }
  // The whole range must lie in one region, and the 64-bit sum keeps a large size from wrapping
  // past this test.
  if (uint64_t(address) + size > endOf(*r)) {
    Vantor::Log::e("deref: memmory block is too small: ", ptr(address), " ", size);
    return nullptr;
  }
  const Region copy = *r;
  syncRead(copy, address, size);
  return static_cast<const uint8_t*>(copy.real) + (address - copy.address);
}

// The length runs from the address to the end of its region, and the mirrored elements in that
// stretch are refreshed.
std::pair<const void*, uint32_t> Mem32::deref(ptr32_t address) {
  const Region* r = translate(address);
  if (r == nullptr) {
    Vantor::Log::e("deref: address translation failure: ", ptr(address));
    return {nullptr, 0};
  }
  const Region copy     = *r;
  const uint32_t length = uint32_t(endOf(copy) - address);
  syncRead(copy, address, length);
  return {static_cast<const uint8_t*>(copy.real) + (address - copy.address), length};
}

void* Mem32::derefv(ptr32_t address, uint32_t size) {
  const Region* r = translate(address);
  if (r == nullptr) {
    Vantor::Log::e("deref: address translation failure: ", ptr(address));
    return nullptr;
  }
  if (uint64_t(address) + size > endOf(*r)) {
    Vantor::Log::e("deref: memmory block is too small: ", ptr(address), " ", size);
    return nullptr;
  }
  // Writes through a raw pointer would bypass syncWrite, and the write callback would never hear
  // of them.
  if (r->status == S_Callback) {
    Vantor::Log::e("deref: unable to deref callback-memory: ", ptr(address));
    return nullptr;
  }
  return static_cast<uint8_t*>(r->real) + (address - r->address);
}

// A failed read gives 0, which a caller can't tell from a stored 0.
int32_t Mem32::readInt(ptr32_t address) {
  const Region* r = translate(address);
  if (r == nullptr) {
    Vantor::Log::e("mem_readint:  address translation failure: ", ptr(address));
    return 0;
  }
  if (uint64_t(address) + 4 > endOf(*r)) {
    Vantor::Log::e("deref: memmory block is too small: ", ptr(address), " ", 4);
    return 0;
  }
  const Region copy = *r;
  syncRead(copy, address, 4);
  int32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(copy.real) + (address - copy.address), 4);
  return v;
}

void Mem32::writeInt(ptr32_t address, int32_t value) {
  const Region* r = translate(address);
  if (r == nullptr) {
    Vantor::Log::e("mem_writeint: address translation failure: ", ptr(address));
    return;
  }
  if (uint64_t(address) + 4 > endOf(*r)) {
    Vantor::Log::e("deref: memmory block is too small: ", ptr(address), " ", 4);
    return;
  }
  const Region copy = *r;
  // Write callbacks get whole elements, so the bytes around these four must be current before the
  // new value goes in.
  syncRead(copy, address, 4);
  std::memcpy(static_cast<uint8_t*>(copy.real) + (address - copy.address), &value, 4);
  if (copy.status == S_Callback) syncWrite(copy, address, 4);
}

void Mem32::copyBytes(ptr32_t source, ptr32_t destination, uint32_t size) {
  const Region* s = translate(source);
  if (s == nullptr) {
    Vantor::Log::e("mem_copybytes: address translation failure: ", ptr(source));
    return;
  }
  const Region src = *s;
  const Region* d  = translate(destination);
  if (d == nullptr) {
    Vantor::Log::e("mem_copybytes: address translation failure: ", ptr(destination));
    return;
  }
  const Region dst = *d;

  // With a size of 100, 60 bytes left in the source and 40 in the destination, 40 are copied.
  uint64_t count = size;
  if (uint64_t(source) + size > endOf(src)) {
    Vantor::Log::e("mem_copybytes: copy-size exceed source block size: ", size);
    count = endOf(src) - source;
  }
  if (uint64_t(destination) + size > endOf(dst)) {
    Vantor::Log::e("mem_copybytes: copy-size exceed destination block size: ", size);
    count = std::min<uint64_t>(count, endOf(dst) - destination);
  }
  syncRead(src, source, count);
  // The destination is refreshed too, because the copy may cover only part of its first and last
  // elements.
  syncRead(dst, destination, count);

  // The callbacks may have moved script blocks (a mirrored string is reallocated when read):
  // both ends are looked up again before a byte moves.
  const Region* s2 = translate(source);
  const Region* d2 = translate(destination);
  if (s2 == nullptr || d2 == nullptr) return;
  count               = std::min<uint64_t>({count, endOf(*s2) - source, endOf(*d2) - destination});
  const uint8_t* from = static_cast<const uint8_t*>(s2->real) + (source - s2->address);
  uint8_t* to         = static_cast<uint8_t*>(d2->real) + (destination - d2->address);
  std::memmove(to, from, size_t(count));
  const Region after = *d2;
  if (after.status == S_Callback) syncWrite(after, destination, count);
}

// Joins unused regions that touch, which keeps large ranges available to firstFit and fixedFit.
// Indexes and references into region taken before the call may no longer hold.
void Mem32::compactage() {
  if (region.size() < 2) return;
  size_t i = 1;
  while (i < region.size()) {
    Region& prev = region[i - 1];
    Region& cur  = region[i];
    if (prev.status == S_Unused && cur.status == S_Unused && endOf(prev) == cur.address) {
      prev.size += cur.size;
      region.erase(region.begin() + ptrdiff_t(i));
      // i stays put after a merge, so the grown region is compared with the next one and a run of
      // three becomes one.
      continue;
    }
    ++i;
  }
}
