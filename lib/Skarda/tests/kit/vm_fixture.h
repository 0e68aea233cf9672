#pragma once
#include <skarda/vm.h>
#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
/// A virtual machine with its inner state open to tests, fuzz targets and benchmarks, and the
/// callable tables filled directly (the registration operations are not needed for that).
class ProbeVm : public skarda::DaedalusVm {
 public:
  using DaedalusVm::DaedalusVm;
  using DaedalusVm::decoded_bytes;
  using DaedalusVm::exec;
  using DaedalusVm::get_free_string;
  using DaedalusVm::jump;
  using DaedalusVm::mark_free_string;
  using DaedalusVm::pop_call;
  using DaedalusVm::pop_local_variables;
  using DaedalusVm::push_call;
  using DaedalusVm::push_local_variables;

  [[nodiscard]] std::uint32_t stack_count() const noexcept { return _m_stack_ptr; }
  [[nodiscard]] const skarda::DaedalusStackFrame& frame(std::uint32_t slot) const {
    return _m_stack.at(slot);
  }
  /// The stack slot `slot` as one line of text, for comparing two runs' stacks.
  [[nodiscard]] std::string frame_text(std::uint32_t slot) const;
  [[nodiscard]] const std::vector<skarda::DaedalusCallStackFrame>& call_stack() const noexcept {
    return _m_call_stack;
  }
  [[nodiscard]] skarda::DaedalusSymbol* temporary_strings() const noexcept { return _m_temporary_strings; }
  [[nodiscard]] std::size_t free_string_count() const noexcept { return _m_temporary_strings_free.size(); }
  [[nodiscard]] std::uint8_t flags() const noexcept { return _m_flags; }
  [[nodiscard]] bool has_exception_handler() const noexcept { return _m_exception_handler.has_value(); }

  /// Binds the EXTERNAL symbol `name`; throws std::invalid_argument when there is none.
  void set_external(std::string_view name, std::function<void(skarda::DaedalusVm&)> fn);
  void set_override(std::uint32_t address, std::function<void(skarda::DaedalusVm&)> fn);
  void set_default_external(std::function<void(skarda::DaedalusVm&, skarda::DaedalusSymbol&)> fn);
  void set_access_trap(std::function<void(skarda::DaedalusSymbol&)> fn);

  /// Runs the function `name` through `unsafe_call`; throws std::invalid_argument when missing.
  void call(std::string_view name);
  /// Runs `fn` one instruction at a time through `exec`, as a debugger steps it, instead of the
  /// loop's fused handlers; returns the steps taken, at most `limit` (a script that loops stops
  /// there instead of hanging the test).
  std::uint32_t call_stepwise(const skarda::DaedalusSymbol* fn, std::uint32_t limit = 100000);
  /// The symbol `name`; throws std::invalid_argument when missing.
  [[nodiscard]] skarda::DaedalusSymbol& symbol(std::string_view name);
};

/// The script built by `s` in a new machine.
std::unique_ptr<ProbeVm> make_vm(const ScriptBuilder& s, std::uint8_t flags = 0);

/// A record type bound through the class binding: "C_REC" with the members ID (int), LEVEL
/// (float) and NAME (string), as `declare_record_class` declares them.
struct VmRecord : skarda::DaedalusInstance {
  std::int32_t id = 0;
  float level     = 0.0F;
  std::string name;

  /// Marks the record as bound to the INSTANCE symbol at `symbol_index`.
  void bind_to(std::uint32_t symbol_index) {
    _m_symbol_index = symbol_index;
    _m_type         = &typeid(VmRecord);
  }
};

/// Declares class "C_REC" with its three members, and SELF, OTHER, VICTIM, HERO and ITEM as
/// instances of it when `globals` is true.
void declare_record_class(ScriptBuilder& s, bool globals = true);
/// Binds the members of "C_REC" in a loaded script to `VmRecord`.
void bind_record_class(skarda::DaedalusScript& script);

/// A record that answers its members itself: ints read as 42, writes are counted.
struct VmTransientRecord : skarda::DaedalusTransientInstance {
  mutable std::string text = "transient";
  int writes               = 0;
  void set_int(const skarda::DaedalusSymbol&, std::uint16_t, std::int32_t) override { ++writes; }
  std::int32_t get_int(const skarda::DaedalusSymbol&, std::uint16_t) const override { return 42; }
  void set_float(const skarda::DaedalusSymbol&, std::uint16_t, float) override { ++writes; }
  float get_float(const skarda::DaedalusSymbol&, std::uint16_t) const override { return 4.2F; }
  void set_string(const skarda::DaedalusSymbol&, std::uint16_t, std::string_view) override { ++writes; }
  const std::string& get_string(const skarda::DaedalusSymbol&, std::uint16_t) const override { return text; }
};

/// Declares "C_NPC" and "C_ITEM", each with the int member ID, and "C_SVM" with the int member
/// X and the string member S (for binding as opaque). No globals.
void declare_game_classes(ScriptBuilder& s);
/// Binds "C_NPC" to `skarda::INpc` and "C_ITEM" to `skarda::IItem` through their ID members,
/// and registers "C_SVM" as opaque.
void bind_game_classes(skarda::DaedalusScript& script);

/// The symbol table the virtual machine's fuzz target runs raw bytecode against, with `code` as
/// the whole bytecode. Index 0 and up: ints, floats and strings (some arrays, one constant), the
/// record class with a member of each kind and an instance, the five globals, "MAIN" (INT
/// result, at address 0), the INT external "EXT" with one parameter, and "RECURSE" (INT result,
/// two parameters and two locals, at address 16; the caller turns on its FUNC_LOCALS). Then the
/// classes of `declare_game_classes`, the INT external "EXT3" (int, string, instance), the
/// STRING external "UNBOUND" (int, string, func), and the INT(int) functions "TYPED" at
/// address 32 and "NAKED" at address 48, for overrides.
std::vector<std::byte> vm_fuzz_script(std::span<const std::uint8_t> code);
}  // namespace skarda_kit
