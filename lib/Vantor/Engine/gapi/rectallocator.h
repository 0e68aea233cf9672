#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/system/spinlock.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace Vantor {

// Packs rectangles into pages: each page is a tree of rectangles, a leaf either free or held by
// allocations. The provider makes the storage of a page (`DeviceMemory alloc(w, h)`, `free(mem)`).
//
// Allocations may be copied and released on any thread; placing rectangles and adding pages is for
// one thread at a time. Released rectangles merge back into free space, so a page never loses area
// to sprites that are gone. An allocation may outlive its allocator: the page storage goes back to
// the provider with the allocator, and the rectangles it shares with the allocations last until the
// last of them is released.
template <class MemoryProvider>
class RectAllocator {
 public:
  using Memory = typename MemoryProvider::DeviceMemory;

  static constexpr uint32_t DefaultPageSize = 512;

  template <class T>
  struct Block {
    static constexpr uint32_t Slots = 32;

    std::atomic<Block*> next{nullptr};
    // Bit i is set while slot i is taken.
    std::atomic<uint32_t> mask{0};
    alignas(T) unsigned char val[Slots][sizeof(T)] = {};

    T* slot(uint32_t i) { return reinterpret_cast<T*>(val[i]); }
    bool owns(const void* p) const {
      auto* b = reinterpret_cast<const unsigned char*>(p);
      // Bounds from the whole array: stepping past the end of val[0] is undefined.
      auto* first = reinterpret_cast<const unsigned char*>(&val);
      return b >= first && b < first + sizeof(val);
    }
  };

  // A lock-free pool of fixed-size slots in a chain of blocks that only grows; the blocks live until
  // the pool dies at process exit.
  template <class T>
  class Allocator {
   public:
    Allocator()                            = default;
    Allocator(const Allocator&)            = delete;
    Allocator& operator=(const Allocator&) = delete;
    ~Allocator() {
      Block<T>* b = first.next.load(std::memory_order_acquire);
      while (b != nullptr) {
        Block<T>* n = b->next.load(std::memory_order_relaxed);
        delete b;
        b = n;
      }
    }

    // Raw storage for one T; the caller constructs it.
    void* take() {
      for (Block<T>* b = &first; b != nullptr; b = b->next.load(std::memory_order_acquire))
        if (void* p = claim(*b)) return p;

      auto* fresh = new (std::nothrow) Block<T>();
      if (fresh == nullptr) throw std::bad_alloc();
      fresh->mask.store(1, std::memory_order_relaxed);
      Block<T>* tail = &first;
      for (;;) {
        Block<T>* expected = nullptr;
        if (tail->next.compare_exchange_weak(expected, fresh, std::memory_order_acq_rel,
                                             std::memory_order_acquire))
          break;
        if (expected != nullptr) tail = expected;
      }
      return fresh->slot(0);
    }

    // Gives back the storage of a T that the caller has destroyed; a pointer from elsewhere is
    // ignored.
    void give(void* p) {
      for (Block<T>* b = &first; b != nullptr; b = b->next.load(std::memory_order_acquire)) {
        if (!b->owns(p)) continue;
        const auto i = uint32_t((static_cast<unsigned char*>(p) - b->val[0]) / sizeof(T));
        b->mask.fetch_and(~(1u << i), std::memory_order_release);
        return;
      }
    }

    size_t blockCount() const {
      size_t n = 0;
      for (const Block<T>* b = &first; b != nullptr; b = b->next.load(std::memory_order_acquire)) ++n;
      return n;
    }

    size_t takenCount() const {
      size_t n = 0;
      for (const Block<T>* b = &first; b != nullptr; b = b->next.load(std::memory_order_acquire))
        n += size_t(std::popcount(b->mask.load(std::memory_order_acquire)));
      return n;
    }

   private:
    static void* claim(Block<T>& b) {
      uint32_t m = b.mask.load(std::memory_order_relaxed);
      while (m != 0xFFFFFFFFu) {
        const uint32_t bit = 1u << std::countr_one(m);
        if (b.mask.compare_exchange_weak(m, m | bit, std::memory_order_acq_rel, std::memory_order_relaxed))
          return b.slot(uint32_t(std::countr_zero(bit)));
      }
      return nullptr;
    }

    Block<T> first;
  };

  struct Node {
    Node(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Node* owner)
        : x(x), y(y), w(w), h(h), owner(owner), fitW(w), fitH(h) {}

    // Allocations holding this node; a leaf with none is free space.
    std::atomic<uint32_t> refcount{0};
    uint32_t x = 0, y = 0, w = 0, h = 0;
    Node* owner  = nullptr;
    Node* sub[3] = {};
    // The widest and the tallest free leaf below (apart, not of one leaf): a search skips subtrees
    // where neither can hold the rectangle, which keeps the first fit while not visiting the
    // filled parts of a page.
    uint32_t fitW = 0, fitH = 0;

    bool hasChildren() const { return sub[0] != nullptr || sub[1] != nullptr || sub[2] != nullptr; }
    bool isFreeLeaf() const { return refcount.load(std::memory_order_acquire) == 0 && !hasChildren(); }

    // One pool for every allocator of this type in the process.
    static Allocator<Node>& allocator() {
      static Allocator<Node> pool;
      return pool;
    }
    static Node* make(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Node* owner) {
      return new (allocator().take()) Node(x, y, w, h, owner);
    }
    static void destroy(Node* n) {
      n->~Node();
      allocator().give(n);
    }
    static void destroyTree(Node* n) {
      if (n == nullptr) return;
      for (Node*& s : n->sub) {
        destroyTree(s);
        s = nullptr;
      }
      destroy(n);
    }
  };

  // The storage goes back to the provider apart, while the provider is known to live.
  struct Page {
    Page(Node* root, Memory&& memory) : root(root), memory(std::move(memory)) {}
    Page(const Page&)            = delete;
    Page& operator=(const Page&) = delete;
    ~Page() { Node::destroyTree(root); }

    Node* root = nullptr;
    Memory memory;
  };

  // What the allocator shares with its allocations.
  struct Pages {
    std::vector<std::unique_ptr<Page>> list;
    Detail::SpinLock sync;
  };

  class Allocation {
   public:
    Allocation() = default;
    Allocation(const Allocation& other) : owner(other.owner), node(other.node), pId(other.pId) {
      if (node != nullptr) node->refcount.fetch_add(1, std::memory_order_relaxed);
    }
    Allocation(Allocation&& other) noexcept
        : owner(std::move(other.owner)), node(other.node), pId(other.pId) {
      other.node = nullptr;
      other.pId  = 0;
    }
    ~Allocation() { release(); }

    Allocation& operator=(const Allocation& other) {
      if (this != &other) *this = Allocation(other);
      return *this;
    }
    Allocation& operator=(Allocation&& other) noexcept {
      std::swap(owner, other.owner);
      std::swap(node, other.node);
      std::swap(pId, other.pId);
      return *this;
    }

    bool isEmpty() const { return node == nullptr; }
    // Not for an empty allocation.
    Memory& memory() const { return owner->list[pId]->memory; }
    Point pos() const { return node ? Point(int(node->x), int(node->y)) : Point(); }
    Rect pageRect() const {
      if (node == nullptr) return Rect();
      const Node& root = *owner->list[pId]->root;
      return Rect(int(node->x), int(node->y), int(root.w), int(root.h));
    }
    void* pageId() const { return node ? owner->list[pId].get() : nullptr; }
    size_t pageIndex() const { return pId; }

   private:
    Allocation(std::shared_ptr<Pages> owner, Node* node, size_t pId)
        : owner(std::move(owner)), node(node), pId(pId) {}

    void release() {
      if (node != nullptr) decref(*owner, *node);
      owner.reset();
      node = nullptr;
    }

    std::shared_ptr<Pages> owner;
    Node* node = nullptr;
    size_t pId = 0;

    friend class RectAllocator;
  };

  explicit RectAllocator(MemoryProvider& device, uint32_t defPageSize = DefaultPageSize)
      : device(device), pages(std::make_shared<Pages>()), defPageSize(defPageSize) {
    // The pool must be made before any allocator so that it outlives them at exit.
    Node::allocator();
  }
  RectAllocator(const RectAllocator&)            = delete;
  RectAllocator& operator=(const RectAllocator&) = delete;
  ~RectAllocator() {
    std::lock_guard<Detail::SpinLock> guard(pages->sync);
    for (auto& p : pages->list) device.free(p->memory);
  }

  Allocation alloc(uint32_t w, uint32_t h) {
    if (w == 0 || h == 0) return Allocation();
    std::lock_guard<Detail::SpinLock> guard(pages->sync);
    std::vector<std::unique_ptr<Page>>& list = pages->list;
    for (size_t i = 0; i < list.size(); ++i)
      if (Node* n = place(*list[i]->root, w, h)) return Allocation(pages, n, i);

    const uint32_t pw = std::max(defPageSize, w);
    const uint32_t ph = std::max(defPageSize, h);
    Node* root        = Node::make(0, 0, pw, ph, nullptr);
    try {
      list.push_back(std::make_unique<Page>(root, device.alloc(pw, ph)));
    } catch (...) {
      Node::destroy(root);
      throw;
    }
    if (Node* n = place(*root, w, h)) return Allocation(pages, n, list.size() - 1);
    device.free(list.back()->memory);
    list.pop_back();
    throw std::bad_alloc();
  }

  size_t pageCount() const { return pages->list.size(); }
  Memory& pageMemory(size_t i) { return pages->list[i]->memory; }

 private:
  // The node rule: first fit, depth first, splitting a free leaf into the placed rectangle and the
  // rest.
  static Node* place(Node& n, uint32_t pw, uint32_t ph) {
    Node* r = placeIn(n, pw, ph);
    if (r != nullptr) refit(r);
    return r;
  }

  static Node* placeIn(Node& n, uint32_t pw, uint32_t ph) {
    if (pw > n.fitW || ph > n.fitH) return nullptr;
    if (n.refcount.load(std::memory_order_acquire) != 0) return nullptr;
    if (n.hasChildren()) {
      if (n.w < pw || n.h < ph) return nullptr;
      for (Node* s : n.sub)
        if (s != nullptr)
          if (Node* r = placeIn(*s, pw, ph)) return r;
      return nullptr;
    }
    if (pw == n.w && ph == n.h) {
      n.refcount.fetch_add(1, std::memory_order_relaxed);
      return &n;
    }
    if (pw > n.w || ph > n.h) return nullptr;

    Node* made[3] = {};
    auto mk       = [&](int i, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
      made[i] = Node::make(x, y, w, h, &n);
    };
    try {
      mk(0, n.x, n.y, pw, ph);
      if (pw < n.w && ph < n.h) {
        // Widened so that pages above 64K pixels a side cannot wrap the comparison.
        if (uint64_t(n.w - pw) * n.h < uint64_t(n.h - ph) * n.w) {
          mk(1, n.x + pw, n.y, n.w - pw, n.h);
          mk(2, n.x, n.y + ph, pw, n.h - ph);
        } else {
          mk(1, n.x, n.y + ph, n.w, n.h - ph);
          mk(2, n.x + pw, n.y, n.w - pw, ph);
        }
      } else if (pw < n.w) {
        mk(1, n.x + pw, n.y, n.w - pw, n.h);
      } else {
        mk(1, n.x, n.y + ph, n.w, n.h - ph);
      }
    } catch (...) {
      for (Node* m : made)
        if (m != nullptr) Node::destroy(m);
      throw;
    }
    for (int i = 0; i < 3; ++i) n.sub[i] = made[i];
    made[0]->refcount.fetch_add(1, std::memory_order_relaxed);
    return made[0];
  }

  static void decref(Pages& p, Node& n) {
    if (n.refcount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard<Detail::SpinLock> guard(p.sync);
    // Placing may have taken the node again before the lock was ours.
    if (n.refcount.load(std::memory_order_acquire) != 0) return;
    refit(merge(&n));
  }

  // Folds split nodes whose children are all free back into one free leaf, climbing to the root;
  // returns the highest node left free (`n` itself when nothing folds).
  static Node* merge(Node* n) {
    Node* top = n;
    for (Node* p = n->owner; p != nullptr; p = p->owner) {
      for (Node* s : p->sub)
        if (s != nullptr && !s->isFreeLeaf()) return top;
      for (Node*& s : p->sub) {
        if (s != nullptr) Node::destroy(s);
        s = nullptr;
      }
      top = p;
    }
    return top;
  }

  // Brings the free-space bounds from `n` up to date towards the root.
  static void refit(Node* n) {
    for (; n != nullptr; n = n->owner) {
      uint32_t fw = 0, fh = 0;
      if (n->hasChildren()) {
        for (const Node* s : n->sub)
          if (s != nullptr) {
            fw = std::max(fw, s->fitW);
            fh = std::max(fh, s->fitH);
          }
      } else if (n->refcount.load(std::memory_order_acquire) == 0) {
        fw = n->w;
        fh = n->h;
      }
      if (fw == n->fitW && fh == n->fitH) return;
      n->fitW = fw;
      n->fitH = fh;
    }
  }

  MemoryProvider& device;
  std::shared_ptr<Pages> pages;
  uint32_t defPageSize = DefaultPageSize;
};

}  // namespace Vantor
