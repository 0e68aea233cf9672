#pragma once

#include "enginelayouts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

class DirectMemory;
class Mem32;

// Runs the few x86 instructions that the packages' call stubs are made of, against emulated
// memory. A CALL never runs machine code: it reaches a native handler registered for the engine
// function's address, or nothing.
class Cpu32 {
 public:
  using Handler = std::function<void(Cpu32&)>;

  Cpu32(DirectMemory& owner, Mem32& mem32);

  void exec(ptr32_t basePc, const uint8_t* code, size_t length);
  void callFunction(ptr32_t address);

  void register_stdcall_inner(ptr32_t address, Handler handler);

  // Handlers take their parameters from the operand stack, the first from its top; a thiscall's
  // object comes from ECX. A missing value reads as 0 (the empty text for a string).
  template <class R, class... P>
  void register_stdcall(ptr32_t address, std::type_identity_t<std::function<R(P...)>> fn) {
    register_stdcall_inner(address, [fn = std::move(fn)](Cpu32& cpu) { cpu.invoke<R, P...>(fn); });
  }
  template <class R, class... P>
  void register_thiscall(ptr32_t address, std::type_identity_t<std::function<R(uint32_t, P...)>> fn) {
    register_stdcall_inner(address, [fn = std::move(fn)](Cpu32& cpu) {
      const uint32_t object = cpu.ecx;
      cpu.invoke<R, P...>(std::function<R(P...)>([&fn, object](P... args) { return fn(object, args...); }));
    });
  }
  template <class R, class... P>
  void register_cdecl(ptr32_t address, std::type_identity_t<std::function<R(P...)>> fn) {
    // The caller's ADD ESP leaves the operand stack alone, so the handler takes its values here.
    register_stdcall<R, P...>(address, std::move(fn));
  }

  std::string popString();
  uint32_t popValue();

  static uint32_t readUInt8(const uint8_t* code, size_t offset, size_t length);
  static uint32_t readUInt16(const uint8_t* code, size_t offset, size_t length);
  static uint32_t readUInt24(const uint8_t* code, size_t offset, size_t length);
  static uint32_t readUInt32(const uint8_t* code, size_t offset, size_t length);

  DirectMemory& owner;
  Mem32& mem32;
  std::vector<uint32_t> stack;
  uint32_t eax = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
  uint32_t esp = 0;
  std::unordered_map<ptr32_t, Handler> stdcall_Overrides;

 private:
  template <class T>
  T take() {
    if constexpr (std::is_same_v<T, std::string>) {
      return popString();
    } else {
      static_assert(std::is_integral_v<T>, "handlers take 32-bit integers and texts");
      return T(popValue());
    }
  }
  template <class R, class... P>
  void invoke(const std::function<R(P...)>& fn) {
    // Braced initialisation takes the values in parameter order, first from the top.
    std::tuple<P...> args{take<P>()...};
    if constexpr (std::is_void_v<R>) {
      std::apply(fn, std::move(args));
    } else {
      eax = uint32_t(std::apply(fn, std::move(args)));
    }
  }
  // Length of the implemented instruction at pc, 0 when the bytes are none of them.
  size_t step(ptr32_t basePc, const uint8_t* code, size_t pc, size_t length, bool& stop);
};
