// The packages' lowest layer: memory access, addresses of script variables, pointers and
// instances, allocation and calls by number or address.
#include "directmemory.h"

#include "unaligned.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <cstdio>

using skarda::DaedalusDataType;
using skarda::DaedalusInstance;
using skarda::DaedalusNakedCall;
using skarda::DaedalusSymbol;
using skarda::DaedalusVm;

namespace {

// Pushed by _takeref when an operand cannot be turned into an address. It is non-zero and negative
// as a script int, so a script that only compares with 0 takes it for a pointer.
constexpr int32_t kNoAddress = int32_t(0xBAD10000);
constexpr int32_t kNoMemory  = int32_t(0xBAD20000);

// Wraps a callable that pops its own arguments and pushes its own result. Returning
// DaedalusNakedCall tells the machine to leave the stack alone, so fn must take exactly what the
// script pushed, last argument first.
template <class F>
std::function<DaedalusNakedCall(DaedalusVm&)> naked(F fn) {
  return [fn](DaedalusVm& vm) {
    fn(vm);
    return DaedalusNakedCall{};
  };
}

}  // namespace

// Any byte inside a slot finds that slot's symbol, because the division drops the rest: an address
// sizeof(ScriptVar) + 3 past the start gives index 1. Addresses outside the variable block give
// null.
skarda::DaedalusSymbol* DirectMemory::symbolOfSlot(ptr32_t address) const {
  // Summed in 64 bits, so a block close to the top of the 32-bit range cannot wrap to a small end.
  const uint64_t end = uint64_t(scriptVariables) + uint64_t(symbolCount()) * sizeof(ScriptVar);
  // This test has to come before the unsigned subtraction below, which would wrap for an address
  // under the block.
  if (scriptVariables == 0 || address < scriptVariables || address >= end) return nullptr;
  return vm.find_symbol_by_index((address - scriptVariables) / uint32_t(sizeof(ScriptVar)));
}

// An instance laid over memory knows its own address. Any other is represented by the variable
// slot of its symbol, which mem_ptrtoinst turns back into whatever instance that symbol holds.
ptr32_t DirectMemory::instanceAddress(const DaedalusInstance& inst) const {
  if (const auto* mem = dynamic_cast<const memory_instance*>(&inst)) return mem->address;
  return ptr32_t(scriptVariables + sizeof(ScriptVar) * inst.symbol_index());
}

std::shared_ptr<DaedalusInstance> DirectMemory::mem_ptrtoinst(ptr32_t address) {
  // Null is only logged. It lies in no slot, so the caller still gets an instance object, laid
  // over address 0.
  if (address == 0) Vantor::Log::d("mem_ptrtoinst: address is null");
  // Only the slot of an INSTANCE symbol leads back to a script instance, which may be null if the
  // symbol holds nothing. The slot of an int, for example, is treated as plain memory.
  if (DaedalusSymbol* sym = symbolOfSlot(address);
      sym != nullptr && sym->type() == DaedalusDataType::INSTANCE)
    return sym->get_instance();
  return std::make_shared<memory_instance>(*this, address);
}

int DirectMemory::mem_insttoptr(int index) {
  // The sign is tested before the cast, since -1 would otherwise be looked up as 4294967295.
  DaedalusSymbol* sym = index < 0 ? nullptr : vm.find_symbol_by_index(uint32_t(index));
  if (sym == nullptr || sym->type() != DaedalusDataType::INSTANCE) {
    Vantor::Log::e("MEM_InstToPtr: Invalid instance: ", index);
    return 0;
  }
  // A symbol holding nothing yet has no address: the null pointer, nothing touched.
  const std::shared_ptr<DaedalusInstance>& inst = sym->get_instance();
  if (inst == nullptr) return 0;
  return int32_t(instanceAddress(*inst));
}

// Accepts either a reference or an integer symbol index on top of the stack and replaces it with
// one int. Every path pushes exactly one value, markers included, so the script's stack stays
// balanced after a failure.
void DirectMemory::_takeref(DaedalusVm& m) {
  if (m.top_is_reference()) {
    auto [sym, index, context] = m.pop_reference();
    // The variable block has one slot per symbol, not per element, so only element 0 has an
    // address to give.
    if (index != 0) {
      Vantor::Log::e("Ikarus: _takeref - unable take reference to array element");
      m.push_int(kNoAddress);
    } else if (sym->is_member()) {
      // A member has a fixed address only when its instance lies in the address space: an instance
      // at 0x1000 and a member offset of 0x20 give 0x1020. A null context fails the cast too and
      // ends in the error branch.
      if (const auto* mem = dynamic_cast<const memory_instance*>(context.get())) {
        m.push_int(int32_t(mem->address + sym->offset_as_member()));
      } else {
        Vantor::Log::e("Ikarus: _takeref - unable take reference to struct element");
        m.push_int(kNoAddress);
      }
    } else {
      m.push_int(int32_t(scriptVariables + sizeof(ScriptVar) * sym->index()));
    }
    return;
  }
  // Without a reference the operand is a symbol index, and the answer is the address of the
  // instance held by that symbol.
  const int32_t index = m.pop_int();
  DaedalusSymbol* sym = index < 0 ? nullptr : m.find_symbol_by_index(uint32_t(index));
  if (sym == nullptr) {
    Vantor::Log::e("Ikarus: _takeref - unable to resolve symbol");
    m.push_int(kNoAddress);
    return;
  }
  if (sym->type() == DaedalusDataType::INSTANCE && sym->get_instance() != nullptr) {
    m.push_int(int32_t(instanceAddress(*sym->get_instance())));
    return;
  }
  Vantor::Log::e("Ikarus: _takeref - not a memory-instance: ", sym->name());
  // A marker of its own: the symbol exists but holds no instance with an address, unlike
  // kNoAddress for a symbol that was not found.
  m.push_int(kNoMemory);
}

// The address is not checked here; it is resolved when a member is read or written. The symbol
// gives up its hold on the instance it had before.
void DirectMemory::mem_assigninst(int index, int address) {
  DaedalusSymbol* sym = index < 0 ? nullptr : vm.find_symbol_by_index(uint32_t(index));
  // Only instance symbols hold instances; any other is as invalid as a missing one.
  if (sym == nullptr || sym->type() != DaedalusDataType::INSTANCE) {
    Vantor::Log::e("MEM_AssignInst: Invalid instance: ", index);
    return;
  }
  sym->set_instance(std::make_shared<memory_instance>(*this, ptr32_t(address)));
}

// The replacements capture this, so the object has to live as long as the machine can call them.
void DirectMemory::setupMemoryFunctions() {
  using Inst = std::shared_ptr<DaedalusInstance>;
  vm.override_function("MEM_GetAddress_Init", []() {});
  vm.override_function("MEM_PtrToInst",
                       [this](int address) -> Inst { return mem_ptrtoinst(ptr32_t(address)); });
  vm.override_function("_^", [this](int address) -> Inst { return mem_ptrtoinst(ptr32_t(address)); });
  vm.override_function("MEM_InstToPtr", [this](int index) { return mem_insttoptr(index); });
  // One handler serves all six names, because _takeref goes by the operand on the stack and not by
  // the value's type.
  for (const char* name :
       {"MEM_GetIntAddress", "_@", "MEM_GetStringAddress", "_@s", "MEM_GetFloatAddress", "_@f"})
    vm.override_function(name, naked([this](DaedalusVm& m) { _takeref(m); }));
  vm.override_function("MEM_ReadInt", [this](int address) { return int(mem32->readInt(ptr32_t(address))); });
  // Naked, as the two writes that may move the script (through the parser's stack pointer) must
  // be: a typed replacement runs in a frame of its own, whose end would put the position back.
  vm.override_function("MEM_WriteInt", naked([this](DaedalusVm& m) {
                         // Arguments come off in reverse: the script pushed the address first and
                         // the value last.
                         const int32_t value   = m.pop_int();
                         const int32_t address = m.pop_int();
                         mem32->writeInt(ptr32_t(address), value);
                       }));
  vm.override_function("MEM_CopyBytes", naked([this](DaedalusVm& m) {
                         const int32_t count = m.pop_int();
                         const int32_t dst   = m.pop_int();
                         const int32_t src   = m.pop_int();
                         mem32->copyBytes(ptr32_t(src), ptr32_t(dst), uint32_t(count));
                       }));
  vm.override_function("MEM_ReadString", [this](int address) {
    std::string text;
    // The header is copied out with an unaligned load, as a script address need not be aligned. If
    // it does not resolve, the result stays empty.
    if (const void* str = mem32->deref(ptr32_t(address), sizeof(Compatibility::zString)))
      memFromString(text, Unaligned::load<Compatibility::zString>(str));
    return text;
  });
  vm.override_function("MEM_ReadStatArr", naked([](DaedalusVm& m) {
                         // The index was pushed after the array, so it is popped first. It counts
                         // from the referenced element: a reference to element 2 with index 3
                         // reads element 5.
                         const uint16_t index      = uint16_t(m.pop_int());
                         auto [sym, base, context] = m.pop_reference();
                         int32_t value             = 0;
                         // A failed read, such as an index past the array, is logged and leaves
                         // value at 0, so the script still finds one int on the stack.
                         try {
                           value = sym->get_int(uint16_t(base + index), context.get());
                         } catch (const skarda::DaedalusScriptError& e) {
                           Vantor::Log::e("MEM_ReadStatArr: ", e.what());
                         }
                         m.push_int(value);
                       }));
  vm.override_function("MEM_WriteStatArr", naked([](DaedalusVm& m) {
                         const int32_t value       = m.pop_int();
                         const uint16_t index      = uint16_t(m.pop_int());
                         auto [sym, base, context] = m.pop_reference();
                         try {
                           sym->set_int(value, uint16_t(base + index), context.get());
                         } catch (const skarda::DaedalusScriptError& e) {
                           Vantor::Log::e("MEM_WriteStatArr: ", e.what());
                         }
                       }));
  vm.override_function("MEM_Alloc", [this](int size) {
    // Size 0 yields the null pointer and creates no block.
    if (size == 0) {
      Vantor::Log::d("alocation zero bytes");
      return 0;
    }
    return int(mem32->alloc(uint32_t(size)));
  });
  vm.override_function("MEM_Free", [this](int address) { mem32->free(ptr32_t(address)); });
  // The second argument is ignored; the new size is the third.
  vm.override_function("MEM_Realloc", [this](int address, int, int size) {
    return int(mem32->realloc(ptr32_t(address), uint32_t(size)));
  });
}

void DirectMemory::setupDirectFunctions() {
  vm.override_function("MEM_GetFuncIdByOffset", [](int offset) {
    if (offset != 0) Vantor::Log::e("TODO: mem_getfuncidbyoffset ", offset);
    return 0;
  });
  vm.override_function("MEM_AssignInst", [this](int index, int address) { mem_assigninst(index, address); });
  vm.override_function(
      "MEM_CallByID", naked([](DaedalusVm& m) {
        // Only the index is popped. Whatever lies below it on the stack is left as arguments for
        // the called function.
        const int32_t index = m.pop_int();
        DaedalusSymbol* sym = index < 0 ? nullptr : m.find_symbol_by_index(uint32_t(index));
        if (sym == nullptr || sym->type() != DaedalusDataType::FUNCTION) {
          Vantor::Log::e(
              "MEM_CallByID: Provided symbol is not callable (not function, prototype or instance): ", index);
          return;
        }
        // As the override is naked, the function's result stays on the stack, where the
        // mem_pop...result overrides leave it for the script.
        m.unsafe_call(sym);
      }));
  vm.override_function(
      "MEM_CallByPtr", naked([](DaedalusVm& m) {
        const uint32_t address = uint32_t(m.pop_int());
        DaedalusSymbol* sym    = m.find_symbol_by_address(address);
        if (sym == nullptr || sym->type() != DaedalusDataType::FUNCTION) {
          // Large enough: a 32-bit number needs at most eight hex digits and the terminator.
          char hex[16];
          std::snprintf(hex, sizeof(hex), "%x", address);
          Vantor::Log::e(
              "MEM_CallByPtr: Provided symbol is not callable (not function, prototype or instance): 0x",
              hex);
          return;
        }
        m.unsafe_call(sym);
      }));
  // Left on the stack for the next direct call.
  vm.override_function("memint_stackpushint", naked([](DaedalusVm&) {}));
  vm.override_function("memint_stackpushinst", naked([](DaedalusVm& m) {
                         const int32_t index = m.pop_int();
                         DaedalusSymbol* sym = index < 0 ? nullptr : m.find_symbol_by_index(uint32_t(index));
                         // Something is pushed in either case, a null instance if need be, so the
                         // next direct call finds as many operands as the script prepared.
                         if (sym != nullptr && sym->type() == DaedalusDataType::INSTANCE)
                           m.push_instance(sym->get_instance());
                         else
                           m.push_instance(nullptr);
                       }));
  vm.override_function("memint_stackpushvar", naked([](DaedalusVm& m) {
                         static_cast<void>(m.pop_int());
                         Vantor::Log::d("TODO: memint_stackpushvar");
                       }));
  // The value the last direct call left is the result.
  for (const char* name :
       {"memint_popstring", "mem_popintresult", "mem_popstringresult", "mem_popinstresult"})
    vm.override_function(name, naked([](DaedalusVm&) {}));
}
