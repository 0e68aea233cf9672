#pragma once

#include "game/compatibility/directmemory.h"

#include <game_kit/dmahostdouble.h>
#include <game_kit/logcapture.h>
#include <game_kit/packagescript.h>
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace dmafixture {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;
using Mode = Vantor::Log::Mode;

inline const void* ptr(uint32_t a) {
  return reinterpret_cast<const void*>(uintptr_t(a));
}

// A script machine over a package script, with the engine-memory layer on it and the log caught.
class DmaFixture : public ::testing::Test {
 protected:
  // The package script; tests add their own symbols and code before `make`.
  skarda_kit::ScriptBuilder s = [] {
    skarda_kit::ScriptBuilder b;
    game_kit::addEnginePackages(b);
    return b;
  }();

  void make() {
    // The layer goes before the machine it works on.
    dma.reset();
    vm     = skarda_kit::make_vm(s, skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS |
                                        skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER);
    auto h = std::make_unique<game_kit::DmaHostDouble>();
    host   = h.get();
    dma    = std::make_unique<DirectMemory>(std::move(h), *vm);
    log.clear();
  }

  Mem32& mem() { return dma->memory(); }
  skarda::DaedalusSymbol& sym(std::string_view name) { return vm->symbol(name); }

  bool logged(Mode mode, const std::string& text) const { return log.has(mode, text); }
  // Whether any line holds the text.
  bool mentions(const std::string& text) const {
    for (const auto& l : log.lines())
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }

  // Pushes the arguments, runs the package function's caller and leaves its result on the stack.
  template <class... A>
  void invoke(std::string_view fn, const A&... args) {
    (push(args), ...);
    vm->call("CALL_" + std::string(fn));
  }
  template <class... A>
  int32_t callInt(std::string_view fn, const A&... args) {
    invoke(fn, args...);
    return vm->pop_int();
  }
  template <class... A>
  std::string callString(std::string_view fn, const A&... args) {
    invoke(fn, args...);
    return vm->pop_string();
  }
  void push(int v) { vm->push_int(v); }
  void push(uint32_t v) { vm->push_int(int32_t(v)); }
  void push(const char* v) { vm->push_string(v); }
  void push(const std::string& v) { vm->push_string(v); }

  game_kit::LogCapture log;
  std::unique_ptr<skarda_kit::ProbeVm> vm;
  game_kit::DmaHostDouble* host = nullptr;
  std::unique_ptr<DirectMemory> dma;
};

}  // namespace dmafixture
