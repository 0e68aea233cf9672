// Decodes the input into calls on a fresh emulated address space (allocations, pins, frees,
// reallocations, reads, writes and copies, over plain and callback regions) and checks the region
// list after every call: sorted, without overlaps, inside the space.
#include "game/compatibility/mem32.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Byte-array elements have no padding, so the callback regions below get strides of exactly 8, 20
// and 60 bytes.
struct E8 {
  uint8_t b[8];
};
struct E20 {
  uint8_t b[20];
};
struct E60 {
  uint8_t b[60];
};

// Past the end u8() gives 0, so a call whose arguments run out is still made, with zeros for the
// rest.
class Input {
 public:
  Input(const uint8_t* d, size_t n) : d(d), n(n) {}
  bool empty() const { return at >= n; }
  uint8_t u8() { return at < n ? d[at++] : 0; }
  uint32_t u32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
  }

 private:
  const uint8_t* d;
  size_t n;
  size_t at = 0;
};

// Keeps the end of the previous region and requires the next to start at or after it, so touching
// regions pass while overlapping, unsorted or empty ones abort. The sum is 64-bit: a region at
// 0xFFFFFFFF of size 2 would wrap to 1 in 32 bits and pass the upper bound.
void check(const Mem32& m) {
  uint64_t end = 0x1000;
  for (const Mem32::Region& r : m.regions()) {
    if (r.size == 0 || r.address < end || uint64_t(r.address) + r.size > 0x80001000ull) std::abort();
    // An unused region must not hold on to host memory.
    if (r.status == Mem32::S_Unused && r.real != nullptr) std::abort();
    end = uint64_t(r.address) + r.size;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vantor::Log::setOutputCallback([](Vantor::Log::Mode, const char*) {});
  Input in(data, size);
  Mem32 m;
  m.setCallbackR<E8>(Mem32::zCParser, [](E8& e, uint32_t i) { e.b[0] = uint8_t(i); });
  m.setCallbackW<E8>(Mem32::zCParser, [](E8& e, uint32_t) { e.b[1] ^= 1; });
  m.setCallbackR<E20>(Mem32::zCParser_variables, [](E20& e, uint32_t i) { std::memcpy(e.b, &i, 4); });
  m.setCallbackR<E60>(Mem32::zCPar_Symbol, [](E60& e, uint32_t) { e.b[59] = 1; });
  // Caller-owned objects for pins; they outlive the space.
  std::vector<std::array<uint8_t, 64>> hosts(8);
  // Never empty, so the modulo in address() is defined. Freed addresses stay in it, so later steps
  // also hit regions that are gone.
  std::vector<uint32_t> known = {0x1000};

  // An odd first byte takes a raw 32-bit address; an even one takes a known address plus half that
  // byte, 0 to 127. Bytes 6, 0 give 0x1000 + 3 = 0x1003, inside a block rather than at its start.
  auto address = [&]() -> uint32_t {
    const uint8_t how = in.u8();
    if (how & 1) return in.u32();
    return known[in.u8() % known.size()] + (how >> 1);
  };
  // Sizes stay small mostly, so the run explores structure rather than memory.
  auto amount = [&]() -> uint32_t {
    // Without the top bit the byte itself is the size, 0 to 127; with it, its other bits are
    // dropped and four more bytes give the size.
    const uint8_t how = in.u8();
    return (how & 0x80) ? in.u32() : uint32_t(how);
  };

  for (int step = 0; step < 256 && !in.empty(); ++step) {
    const uint8_t op = in.u8() % 14;
    try {
      uint32_t got = 0;
      switch (op) {
        case 0:
          got = m.alloc(amount());
          break;
        case 1: {
          // Read into a local first: C++ leaves the order of argument evaluation open, and
          // address() and amount() both advance the input.
          const uint32_t a = address();
          got              = m.alloc(a, amount(), "fixed");
          break;
        }
        // Mirrors are the layer's own and stay as small as its symbol tables.
        case 2:
          got = m.alloc(amount() % 65536, Mem32::Type(in.u8() % 5), "mirror");
          break;
        case 3:
          // The size is 1 to 64, never more than the host array holds. Several pins may share one
          // host.
          got = m.pin(hosts[in.u8() % hosts.size()].data(), 1 + in.u8() % 64, "pin");
          break;
        case 4: {
          const uint32_t a = address();
          got              = m.pin(hosts[in.u8() % hosts.size()].data(), a, 1 + in.u8() % 64, "pin");
          break;
        }
        case 5: {
          const uint32_t a = address();
          got              = m.pin(a, amount() % 65536, Mem32::Type(in.u8() % 4));
          break;
        }
        case 6:
          m.free(address());
          break;
        case 7: {
          const uint32_t a = address();
          got              = m.realloc(a, amount());
          break;
        }
        case 8:
          (void)m.readInt(address());
          break;
        case 9: {
          const uint32_t a = address();
          m.writeInt(a, int32_t(in.u32()));
          break;
        }
        case 10: {
          const uint32_t a = address();
          const uint32_t b = address();
          m.copyBytes(a, b, amount());
          break;
        }
        case 11: {
          const uint32_t a = address();
          const uint32_t n = amount();
          // One read per 4096 bytes touches a large range without walking it whole; volatile keeps
          // the unused read from being optimised away.
          if (const auto* p = static_cast<const uint8_t*>(m.deref(a, n)))
            for (uint32_t i = 0; i < n; i += 4096) (void)*(volatile const uint8_t*)(p + i);
          break;
        }
        case 12: {
          const uint32_t a = address();
          const uint32_t n = amount();
          if (auto* p = static_cast<uint8_t*>(m.derefv(a, n)))
            std::memset(p, 0xA5, std::min<uint32_t>(n, 4096));
          break;
        }
        case 13: {
          // The space reports the length here, so the last byte it promises is the one read.
          const auto [p, n] = m.deref(address());
          if (p != nullptr && n > 0) (void)*(volatile const uint8_t*)(static_cast<const uint8_t*>(p) + n - 1);
          break;
        }
      }
      // Skipped when the call throws, and zero is not kept as an address.
      if (got != 0) known.push_back(got);
    } catch (const std::bad_alloc&) {
      // Fixed addresses that cannot be taken, as specified.
    } catch (const std::logic_error&) {
      // A mirror of a type without callbacks.
    }
    // Also reached after a caught exception: a call that fails must leave the list whole too.
    check(m);
  }
  Vantor::Log::setOutputCallback(nullptr);
  return 0;
}
