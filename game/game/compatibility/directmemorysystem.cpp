// Stand-ins for operating-system and engine helpers that the packages call through machine code,
// their hook engine, float arithmetic on integers holding float bits, and string helpers.
#include "directmemory.h"

#include "hostclock.h"
#include "unaligned.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using skarda::DaedalusDataType;
using skarda::DaedalusFunction;
using skarda::DaedalusNakedCall;
using skarda::DaedalusSymbol;
using skarda::DaedalusVm;

namespace {

const void* ptr(uint32_t address) {
  return reinterpret_cast<const void*>(uintptr_t(address));
}

// The text of a C string in emulated memory: up to its first zero byte or its block's end.
std::string cString(Mem32& mem, ptr32_t at) {
  const auto [p, length] = mem.deref(at);
  if (p == nullptr) return {};
  const char* text = static_cast<const char*>(p);
  return std::string(text, strnlen(text, length));
}

// Table-driven CRC-32 in its common reflected form: the nine characters 123456789 give 0xCBF43926,
// and empty input gives 0.
uint32_t crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Reinterprets the bits without converting the value: 1065353216 becomes 1.0.
float asFloat(int bits) {
  return std::bit_cast<float>(bits);
}

int asBits(float f) {
  return std::bit_cast<int>(f);
}

// Values outside the signed 32-bit range (and NaN) give its lowest value, as the processor's
// conversion does.
int toInt(float f) {
  // Written as a negated range test because NaN fails every comparison and so ends up here too.
  // The upper bound is exclusive: float has no 2147483647, its nearest value is 2147483648.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return int(f);
}

}  // namespace

void DirectMemory::setupAsmint() {
  vm.override_function("ASMINT_Init", [this]() {
    // The stack block is allocated once; a repeated ASMINT_Init hands out the same address.
    if (ASMINT_InternalStack == 0) ASMINT_InternalStack = mem32->alloc(4096, "ASMINT_InternalStack");
    auto setInt = [this](const char* name, ptr32_t value) {
      DaedalusSymbol* s = vm.find_symbol_by_name(name);
      if (s != nullptr && s->type() == DaedalusDataType::INT && !s->is_member() && s->count() > 0)
        s->set_int(int32_t(value), 0);
    };
    setInt("ASMINT_InternalStack", ASMINT_InternalStack);
    // Maps the member itself into emulated memory, so a script's write to this address sets
    // ASMINT_CallTarget directly, and ASMINT_CallMyExternal reads it from there.
    setInt("ASMINT_CallTarget", mem32->pin(&ASMINT_CallTarget, 4, "ASMINT_CallTarget"));
  });
  vm.override_function("ASMINT_MyExternal", []() {});
  vm.override_function("ASMINT_CallMyExternal", [this]() {
    const ptr32_t at       = ASMINT_CallTarget;
    // The length of the code isn't known, so everything from the target to the end of its block is
    // handed to the processor.
    const auto [p, length] = mem32->deref(at);
    if (p == nullptr) return;
    // A copy: a handler may free or move the block that holds the code while it runs.
    const auto* bytes = static_cast<const uint8_t*>(p);
    const std::vector<uint8_t> code(bytes, bytes + length);
    cpu->exec(at, code.data(), code.size());
  });
}

// The two four-byte blocks serve as unique addresses to register handlers on; the slots at fixed
// addresses hold them, and a script finds there what to call.
void DirectMemory::setupWinapiFunctions() {
  const ptr32_t loadLibrary    = mem32->alloc(4, "LoadLibrary");
  const ptr32_t getProcAddress = mem32->alloc(4, "GetProcAddress");
  // A range that is taken makes the fixed alloc throw, but exhausted host memory makes it return
  // 0; this check turns the second case into the same exception.
  if (mem32->alloc(0x82E244, 4, "WINAPI__LOADLIBRARY*") == 0 ||
      mem32->alloc(0x82E298, 4, "WINAPI__GETPROCADDRESS*") == 0)
    throw std::bad_alloc();
  mem32->writeInt(0x82E244, int32_t(loadLibrary));
  mem32->writeInt(0x82E298, int32_t(getProcAddress));

  cpu->register_stdcall<int, uint32_t>(loadLibrary, [this](uint32_t name) {
    Vantor::Log::d("suppress LoadLibrary: ", cString(*mem32, name));
    return 1;
  });
  cpu->register_stdcall<int, uint32_t, uint32_t>(getProcAddress, [this](uint32_t, uint32_t name) {
    Vantor::Log::d("suppress GetProcAddress: ", cString(*mem32, name));
    // The address that calls refuse.
    return 1;
  });
  cpu->register_stdcall<int, uint32_t, uint32_t>(0x7B4B22, [this](uint32_t buffer, uint32_t sizePtr) {
    constexpr std::string_view name = "Brisveldan";
    const int32_t capacity          = sizePtr != 0 ? mem32->readInt(sizePtr) : 0;
    if (capacity > int32_t(name.size()) - 1) {
      if (auto* out = static_cast<char*>(mem32->derefv(buffer, uint32_t(capacity)))) {
        std::memset(out, 0, size_t(capacity));
        std::memcpy(out, name.data(), name.size());
        return 1;
      }
    }
    // The name has ten characters, so a capacity below 10 ends here, and the caller finds 11 in
    // its size field: the name and a closing zero.
    mem32->writeInt(sizePtr, int32_t(name.size() + 1));
    return -1;
  });
  cpu->register_stdcall<void, uint32_t>(0x7B4750, [this](uint32_t record) {
    // The record is eight 16-bit fields, hence 16 bytes; a shorter block or callback memory yields
    // null and nothing is written.
    auto* out = static_cast<uint8_t*>(mem32->derefv(record, 16));
    if (out == nullptr) return;
    const std::array<uint16_t, 8> fields = HostClock::localSystemTime();
    std::memcpy(out, fields.data(), 16);
  });
}

void DirectMemory::setupUtilityFunctions() {
  cpu->register_cdecl<int, uint32_t, int, int>(0x5F9A10, [this](uint32_t address, int length, int) {
    if (address == 0 || length < 1) return 0;
    // An unreadable range reads nothing and sums to 0.
    const auto* data = static_cast<const uint8_t*>(mem32->deref(address, uint32_t(length)));
    if (data == nullptr) return 0;
    return int(crc32(data, size_t(length)));
  });
  cpu->register_thiscall<void, int, int, uint32_t>(
      0x7D0F6F, [](uint32_t, int, int, uint32_t) { Vantor::Log::e("LeGo: TODO: QSORT_Q2(...)"); });
  cpu->register_thiscall<void, int>(0x44DF50, [](uint32_t, int) {});
  // Cut to 32 bits, so a count in milliseconds starts again from 0 after about 49.7 days.
  cpu->register_cdecl<uint32_t>(0x505280, [this]() { return uint32_t(gameScript->tickCount()); });
}

void DirectMemory::setupHookEngine() {
  vm.override_function("HookEngineI", [](int address, int, DaedalusFunction fn) {
    const std::string name = fn.value != nullptr ? fn.value->name() : std::string();
    Vantor::Log::e("not implemented call [HookEngineI] (", ptr(uint32_t(address)), " -> ", name, ")");
  });
  cpu->register_thiscall<void, uint32_t, uint32_t>(0x782AE0, [](uint32_t, uint32_t, uint32_t) {});
  vm.override_function("LOCALS", std::function<DaedalusNakedCall(DaedalusVm&)>([this](DaedalusVm& m) {
                         // The lookup by address gives a const symbol, so the same function is
                         // fetched again by index to switch its local variables on.
                         if (const DaedalusSymbol* fn = findSymbolByAddress(m.pc()))
                           m.find_symbol_by_index(fn->index())->set_local_variables_enable(true);
                         return DaedalusNakedCall{};
                       }));
  vm.override_function("FINAL", []() {
    Vantor::Log::e("LeGo: 'final' is not implemented");
    return 0;
  });
}

// The integers carry float bits: MKF(1) is 1065353216, and ADDF of that with itself is 1073741824,
// the bits of 2.0.
void DirectMemory::setupMathFunctions() {
  vm.override_function("MKF", [](int v) { return asBits(float(v)); });
  vm.override_function("TRUNCF", [](int v) { return toInt(std::trunc(asFloat(v))); });
  // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3, while TRUNCF just drops the
  // fraction.
  vm.override_function("ROUNDF", [](int v) { return toInt(std::round(asFloat(v))); });
  vm.override_function("ADDF", [](int a, int b) { return asBits(asFloat(a) + asFloat(b)); });
  vm.override_function("SUBF", [](int a, int b) { return asBits(asFloat(a) - asFloat(b)); });
  vm.override_function("MULF", [](int a, int b) { return asBits(asFloat(a) * asFloat(b)); });
  // A zero divisor raises no error: the result is the bits of an infinity or NaN, which TRUNCF and
  // ROUNDF turn into the lowest integer.
  vm.override_function("DIVF", [](int a, int b) { return asBits(asFloat(a) / asFloat(b)); });
}

void DirectMemory::setupStringsFunctions() {
  vm.override_function("STR_SubStr", [](std::string_view s, int start, int count) {
    if (start < 0 || count < 0) {
      Vantor::Log::e("STR_SubStr: start and count may not be negative.");
      return std::string();
    }
    // A start equal to the length is refused too, so an empty string has no valid start.
    if (size_t(start) >= s.size()) {
      Vantor::Log::e("STR_SubStr: The desired start of the substring lies beyond the end of the string.");
      return std::string();
    }
    // A count that runs past the end is cut short: "abcdef" from 4 with a count of 10 gives "ef".
    return std::string(s.substr(size_t(start), size_t(count)));
  });
  vm.override_function("STR_Upper", [](std::string_view s) {
    // The C locale's conversion, whatever locale the program runs in.
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
  });
  vm.override_function("SB_TOSTRING", [this]() {
    const DaedalusSymbol* current = vm.find_symbol_by_name("_SB_CURRENT");
    if (current == nullptr || current->type() != DaedalusDataType::INT || current->is_member() ||
        current->count() == 0)
      return std::string();
    // _SB_CURRENT holds the emulated address of a record with the text's address at offset 0 and
    // its length at offset 4; all 12 bytes must be readable.
    const void* sb = mem32->deref(ptr32_t(current->get_int(0)), 12);
    if (sb == nullptr) return std::string();
    const auto data   = Unaligned::load<ptr32_t>(sb, 0);
    const auto length = Unaligned::load<int32_t>(sb, 4);
    if (length <= 0 || data == 0) return std::string();
    const auto* text = static_cast<const char*>(mem32->deref(data, uint32_t(length)));
    // Taken by length and not up to a zero byte, so zeros inside the text survive.
    return text != nullptr ? std::string(text, size_t(length)) : std::string();
  });
  cpu->register_thiscall<void, uint32_t>(0x4010C0, [this](uint32_t object, uint32_t text) {
    // The object address stands for a script variable, and the text is copied into that symbol; an
    // address that leads to no plain string variable is ignored.
    DaedalusSymbol* sym = symbolOfSlot(object);
    if (sym == nullptr || sym->type() != DaedalusDataType::STRING || sym->is_member() || sym->count() == 0)
      return;
    sym->set_string(cString(*mem32, text), 0);
  });
}
