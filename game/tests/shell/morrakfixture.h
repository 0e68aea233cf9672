#pragma once

#include "gamegpu.h"
#include "morrak.h"

#include <skarda/vm.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace morrakfixture {

// A game object over a kit game folder, in a fresh working directory (it reads and writes its own
// "Morrak.ini" there).
class MorrakFixture : public gamegpu::GameGpu {
 protected:
  void SetUp() override {
    oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
  }
  void TearDown() override {
    morrak.reset();
    GameGpu::TearDown();
    std::error_code ec;
    std::filesystem::current_path(oldCwd, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  void make(std::vector<std::string> args = {}) {
    start(std::move(args));
    morrak = std::make_unique<Morrak>();
  }

  // A machine over the built script with the common externals bound.
  std::unique_ptr<skarda::DaedalusVm> vmOf(const skarda_kit::ScriptBuilder& s) {
    auto vm = std::make_unique<skarda::DaedalusVm>(
        s.load(), skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS);
    morrak->setupVmCommonApi(*vm);
    return vm;
  }

  // Runs the caller of an external whose arguments stand on the stack.
  static void call(skarda::DaedalusVm& vm, std::string_view external) {
    const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name("CALL_" + std::string(external));
    ASSERT_NE(sym, nullptr) << external;
    vm.unsafe_call(sym);
  }

  // Pushes the arguments in order, then runs the caller of the external.
  template <typename... A>
  static void invoke(skarda::DaedalusVm& vm, std::string_view external, const A&... args) {
    (push(vm, args), ...);
    call(vm, external);
  }
  static void push(skarda::DaedalusVm& vm, int v) { vm.push_int(v); }
  static void push(skarda::DaedalusVm& vm, float v) { vm.push_float(v); }
  static void push(skarda::DaedalusVm& vm, std::string_view v) { vm.push_string(v); }
  static void push(skarda::DaedalusVm& vm, const char* v) { vm.push_string(v); }

  skarda_kit::HostFolder cwd;
  std::filesystem::path oldCwd;
  std::unique_ptr<Morrak> morrak;
};

}  // namespace morrakfixture
