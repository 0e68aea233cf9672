#pragma once

#include "enginelayouts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// The 32-bit address space in which scripts see the original engine's memory. Scripts hold plain
// integers as pointers; every access resolves them here to host storage, so nothing a script
// writes can reach host memory outside the blocks listed in `region`. Used on the script thread
// only.
class Mem32 {
 public:
  enum Type : uint32_t {
    plain              = 0,
    zCParser           = 1,
    zCParser_variables = 2,
    zCPar_Symbol       = 3,
  };

  enum Status : uint8_t {
    S_Unused    = 0,
    S_Allocated = 1,
    S_Pin       = 2,
    S_Callback  = 3,
  };

  struct Region {
    Type type           = plain;
    ptr32_t address     = 0;
    uint32_t size       = 0;
    void* real          = nullptr;
    const char* comment = nullptr;
    Status status       = S_Unused;
  };

  struct Callback {
    std::function<void(void*, uint32_t)> read;
    std::function<void(void*, uint32_t)> write;
    uint32_t elementSize = 0;
  };

  static constexpr uint32_t memAlign = 8;
  // Host storage the scripts may hold at once; beyond it allocations fail as if the host ran out,
  // so a script cannot make the program commit gigabytes.
  static constexpr uint64_t hostBudget = uint64_t(256) << 20;

  Mem32();
  ~Mem32();
  Mem32(const Mem32&)            = delete;
  Mem32& operator=(const Mem32&) = delete;

  ptr32_t alloc(uint32_t size, const char* comment = nullptr);
  ptr32_t alloc(ptr32_t address, uint32_t size, const char* comment);
  ptr32_t alloc(uint32_t size, Type type, const char* comment);
  ptr32_t pin(void* host, uint32_t size, const char* comment);
  ptr32_t pin(void* host, ptr32_t address, uint32_t size, const char* comment);
  ptr32_t pin(ptr32_t address, uint32_t size, Type type);

  void free(ptr32_t address);
  ptr32_t realloc(ptr32_t address, uint32_t size);

  const Region* translate(ptr32_t address);
  const void* deref(ptr32_t address, uint32_t size);
  std::pair<const void*, uint32_t> deref(ptr32_t address);
  void* derefv(ptr32_t address, uint32_t size);

  int32_t readInt(ptr32_t address);
  void writeInt(ptr32_t address, int32_t value);
  void copyBytes(ptr32_t source, ptr32_t destination, uint32_t size);

  template <class T>
  void setCallbackR(Type type, std::function<void(T&, uint32_t)> fn) {
    Callback& c   = memMap[type];
    c.elementSize = sizeof(T);
    c.read        = [fn = std::move(fn)](void* p, uint32_t i) { fn(*static_cast<T*>(p), i); };
  }
  template <class T>
  void setCallbackW(Type type, std::function<void(T&, uint32_t)> fn) {
    Callback& c   = memMap[type];
    c.elementSize = sizeof(T);
    c.write       = [fn = std::move(fn)](void* p, uint32_t i) { fn(*static_cast<T*>(p), i); };
  }

  void compactage();

  const std::vector<Region>& regions() const { return region; }

 private:
  // Index of the region holding `address` that is in use, or npos.
  static constexpr size_t npos = size_t(-1);
  size_t find(ptr32_t address);
  size_t findStart(ptr32_t address) const;
  size_t firstFit(uint32_t size);
  size_t fixedFit(ptr32_t address, uint32_t size);
  // Host storage of a translated callback region, made on first use.
  void* storage(size_t i);
  void syncRead(const Region& r, ptr32_t address, uint64_t size);
  void syncWrite(const Region& r, ptr32_t address, uint64_t size);
  void* hostAlloc(uint64_t size);
  void* hostRealloc(void* p, uint64_t from, uint64_t to);
  void hostFree(void* p, uint64_t size);

  std::vector<Region> region;
  std::map<uint32_t, Callback> memMap;
  uint64_t hostBytes = 0;
};
