#pragma once

#include <Vantor/exceptions/errors.h>

#include <cstdint>
#include <forward_list>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <system_error>

namespace Vantor::Detail {

// Sub-allocates resources from large pages of device memory. `Provider` hands out raw memory:
//   DeviceMemory alloc(size_t size, uint32_t typeId);   // a null value on failure
//   void free(DeviceMemory m, size_t size, uint32_t typeId);
// Offsets and sizes inside a page are 32-bit; larger requests are refused before placement.
template <class Provider, template <class> class PageAlloc = std::allocator>
class DeviceAllocator {
 public:
  using DeviceMemory = typename Provider::DeviceMemory;

  struct Block {
    Block* next     = nullptr;
    uint32_t size   = 0;
    uint32_t offset = 0;
  };

  struct Page : Block {
    DeviceMemory memory{};
    std::mutex mmapSync;
    uint32_t typeId    = 0;
    uint32_t heapId    = 0;
    uint32_t allSize   = 0;
    uint32_t allocated = 0;
    bool hostVisible   = false;
  };

  struct Allocation {
    Page* page      = nullptr;
    uint32_t offset = 0;
    uint32_t size   = 0;
  };

  static constexpr uint32_t DefaultPageSize = 128u * 1024u * 1024u;

  explicit DeviceAllocator(Provider& device, uint32_t pageSize = DefaultPageSize)
      : device(device), defPageSize(pageSize) {}
  DeviceAllocator(const DeviceAllocator&)            = delete;
  DeviceAllocator& operator=(const DeviceAllocator&) = delete;

  ~DeviceAllocator() {
    for (auto& p : pages) {
      device.free(p.memory, p.allSize, p.typeId);
      freeBlocks(p);
    }
  }

  Allocation alloc(size_t size, size_t alignment, uint32_t heapId, uint32_t typeId, bool hostVisible) {
    checkSize(size, alignment);
    std::lock_guard<std::mutex> guard(sync);
    for (auto& p : pages) {
      if (p.heapId != heapId || size_t(p.allSize) < size_t(p.allocated) + size) continue;
      uint32_t off = 0;
      if (carve(p, uint32_t(size), uint32_t(alignment), off)) {
        p.allocated += uint32_t(size);
        return Allocation{&p, off, uint32_t(size)};
      }
    }
    return rawAllocLocked(size, alignment, heapId, typeId, hostVisible, false);
  }

  Allocation rawAlloc(size_t size, size_t alignment, uint32_t heapId, uint32_t typeId, bool hostVisible,
                      bool dedicated) {
    checkSize(size, alignment);
    std::lock_guard<std::mutex> guard(sync);
    return rawAllocLocked(size, alignment, heapId, typeId, hostVisible, dedicated);
  }

  // A resource that prefers memory of its own gets an exact page; when that fails it shares a page,
  // unless it requires its own.
  Allocation place(size_t size, size_t alignment, uint32_t heapId, uint32_t typeId, bool hostVisible, bool dedicated, bool required) {
    if(dedicated) {
      Allocation a = rawAlloc(size, alignment, heapId, typeId, hostVisible, true);
      if(a.page != nullptr || required)
        return a;
    }
    return alloc(size, alignment, heapId, typeId, hostVisible);
  }

  void free(const Allocation& a) {
    if (a.page == nullptr) return;
    std::lock_guard<std::mutex> guard(sync);
    Page& p = *a.page;
    p.allocated -= a.size;
    giveBack(p, a.offset, a.size);
    if (p.allocated != 0) return;
    device.free(p.memory, p.allSize, p.typeId);
    freeBlocks(p);
    pages.remove_if([&p](const Page& other) { return &other == &p; });
  }

  // The placement alignment of a resource: a common multiple of its own and the mapping atom, so
  // every allocation starts on an atom.
  static size_t placementAlignment(size_t resourceAlign, size_t atom) {
    if (resourceAlign <= 1) return atom < 1 ? 1 : atom;
    if (atom <= 1) return resourceAlign;
    return std::lcm(resourceAlign, atom);
  }

  size_t pageCount() const { return size_t(std::distance(pages.begin(), pages.end())); }
  const std::forward_list<Page, PageAlloc<Page>>& pageList() const { return pages; }

 private:
  // A request whose size, or size plus the worst alignment padding, does not fit the 32-bit page
  // fields would be truncated and overlap other resources.
  static void checkSize(size_t size, size_t alignment) {
    const size_t limit = UINT32_MAX;
    if (alignment == 0) alignment = 1;
    if (size > limit || alignment > limit || size + (alignment - 1) > limit)
      throw std::system_error(GraphicsErrc::OutOfVideoMemory);
  }

  Allocation rawAllocLocked(size_t size, size_t alignment, uint32_t heapId, uint32_t typeId, bool hostVisible,
                            bool dedicated) {
    const size_t pageSize = dedicated ? size : std::max<size_t>(size, defPageSize);
    DeviceMemory mem      = device.alloc(pageSize, typeId);
    if (!mem) return Allocation{};
    try {
      pages.emplace_front();
    } catch (...) {
      device.free(mem, pageSize, typeId);
      throw;
    }
    Page& p       = pages.front();
    p.memory      = mem;
    p.typeId      = typeId;
    p.heapId      = heapId;
    p.allSize     = uint32_t(pageSize);
    p.hostVisible = hostVisible;
    p.next        = nullptr;
    p.offset      = 0;
    p.size        = uint32_t(pageSize);
    uint32_t off  = 0;
    carve(p, uint32_t(size), uint32_t(alignment == 0 ? 1 : alignment), off);
    p.allocated += uint32_t(size);
    return Allocation{&p, off, uint32_t(size)};
  }

  static uint64_t alignUp(uint64_t v, uint64_t a) { return a <= 1 ? v : (v + a - 1) / a * a; }

  // First fit over the page's free blocks.
  static bool carve(Page& p, uint32_t size, uint32_t alignment, uint32_t& out) {
    Block* prev = nullptr;
    for (Block* b = &p; b != nullptr; prev = b, b = b->next) {
      const uint64_t aligned = alignUp(b->offset, alignment);
      const uint64_t gap     = aligned - b->offset;
      if (gap == 0 && b->size >= size) {
        out = b->offset;
        b->offset += size;
        b->size -= size;
        return true;
      }
      if (uint64_t(b->size) == uint64_t(size) + gap) {
        out = uint32_t(aligned);
        if (prev != nullptr && b->next != nullptr) {
          prev->next = b->next;
          delete b;
        } else {
          // The page's own block and the last block stay, empty, at the end of their range.
          b->offset += b->size;
          b->size = 0;
        }
        return true;
      }
      if (uint64_t(b->size) > uint64_t(size) + gap) {
        Block* rest =
            new (std::nothrow) Block{b->next, uint32_t(b->size - size - gap), uint32_t(aligned + size)};
        if (rest == nullptr) continue;
        b->size = uint32_t(gap);
        b->next = rest;
        out     = uint32_t(aligned);
        return true;
      }
    }
    return false;
  }

  static void giveBack(Page& p, uint32_t offset, uint32_t size) {
    Block* b = &p;
    while (b->next != nullptr && uint64_t(b->offset) + b->size < offset) b = b->next;
    if (uint64_t(b->offset) + b->size == offset) {
      b->size += size;
      while (b->next != nullptr && b->next->offset == b->offset + b->size) {
        Block* n = b->next;
        b->size += n->size;
        b->next = n->next;
        delete n;
      }
    } else if (uint64_t(offset) + size == b->offset) {
      b->offset = offset;
      b->size += size;
    } else {
      // Insert before b: b keeps its place in the chain (it may be the page itself) and takes the
      // freed range, its old range moves to a new block after it.
      Block* moved = new (std::nothrow) Block{b->next, b->size, b->offset};
      if (moved == nullptr) return;
      b->next   = moved;
      b->offset = offset;
      b->size   = size;
    }
  }

  static void freeBlocks(Page& p) {
    Block* b = p.next;
    while (b != nullptr) {
      Block* n = b->next;
      delete b;
      b = n;
    }
    p.next = nullptr;
  }

  Provider& device;
  std::mutex sync;
  std::forward_list<Page, PageAlloc<Page>> pages;
  uint32_t defPageSize;
};

}  // namespace Vantor::Detail
