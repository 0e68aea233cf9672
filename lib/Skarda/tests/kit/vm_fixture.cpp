/*
 * Opens up a Daedalus virtual machine for tests and prepares the scripts it runs. `ProbeVm` puts
 * callables straight into the machine's tables and runs functions either whole or one instruction
 * at a time. The declare functions add classes to a `ScriptBuilder`, and the bind functions attach
 * C++ members after that script is loaded, so the names and kinds in each pair must agree.
 * `vm_fuzz_script` joins the declarations into one fixed symbol table around raw bytecode.
 */
#include <skarda_kit/vm_fixture.h>

#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <bit>
#include <stdexcept>
#include <variant>

namespace skarda_kit {
using skarda::DaedalusDataType;

void ProbeVm::set_external(std::string_view name, std::function<void(skarda::DaedalusVm&)> fn) {
  // Keyed by the symbol's address rather than its name; binding the same name again replaces the
  // earlier function.
  _m_externals[&symbol(name)] = std::move(fn);
}

void ProbeVm::set_override(std::uint32_t address, std::function<void(skarda::DaedalusVm&)> fn) {
  // Keyed by code address, and nothing here checks that a function starts there.
  _m_function_overrides[address] = std::move(fn);
}

void ProbeVm::set_default_external(std::function<void(skarda::DaedalusVm&, skarda::DaedalusSymbol&)> fn) {
  _m_default_external = std::move(fn);
}

void ProbeVm::set_access_trap(std::function<void(skarda::DaedalusSymbol&)> fn) {
  _m_access_trap = std::move(fn);
}

skarda::DaedalusSymbol& ProbeVm::symbol(std::string_view name) {
  skarda::DaedalusSymbol* sym = find_symbol_by_name(name);
  if (sym == nullptr) throw std::invalid_argument("no symbol " + std::string(name));
  return *sym;
}

// The context shows only as none or set, because pointer values would differ between two runs that
// otherwise agree. A slot outside the stack throws from `frame`.
std::string ProbeVm::frame_text(std::uint32_t slot) const {
  const auto& f   = frame(slot);
  std::string out = "slot " + std::to_string(slot) + (f.reference ? " ref" : " val") + " kind " +
                    std::to_string(f.value.index()) + " index " + std::to_string(f.index) + " context " +
                    (f.context == nullptr ? "none" : "set");
  if (const auto* i = std::get_if<std::int32_t>(&f.value)) out += " int " + std::to_string(*i);
  // Prints the bit pattern, so that 0.0 and -0.0 or two different NaNs do not compare as equal;
  // 1.0 appears as 1065353216.
  if (const auto* x = std::get_if<float>(&f.value)) out += " float " + std::to_string(std::bit_cast<int>(*x));
  if (const auto* s = std::get_if<skarda::DaedalusSymbol*>(&f.value))
    out += " symbol " + (*s != nullptr ? (*s)->name() : std::string("null"));
  return out;
}

void ProbeVm::call(std::string_view name) {
  unsafe_call(&symbol(name));
}

std::uint32_t ProbeVm::call_stepwise(const skarda::DaedalusSymbol* fn, std::uint32_t limit) {
  push_call(fn);
  jump(fn->address());
  std::uint32_t steps = 0;
  // The instruction for which `exec` returns false is not counted: three true results followed by
  // false return 3. The limit is tested after an instruction has run.
  while (exec() && ++steps < limit) {
  }
  pop_call();
  return steps;
}

std::unique_ptr<ProbeVm> make_vm(const ScriptBuilder& s, std::uint8_t flags) {
  return std::make_unique<ProbeVm>(s.load(), flags);
}

void declare_record_class(ScriptBuilder& s, bool globals) {
  s.class_("C_REC", sizeof(VmRecord));
  s.member("C_REC", "ID", DaedalusDataType::INT);
  s.member("C_REC", "LEVEL", DaedalusDataType::FLOAT);
  s.member("C_REC", "NAME", DaedalusDataType::STRING);
  if (!globals) return;
  // Instances are indexed by code address too; far-off addresses keep them from hiding the
  // functions of the code.
  std::int32_t address = 0x7FFF0000;
  for (const char* name : {"SELF", "OTHER", "VICTIM", "HERO", "ITEM"}) {
    const auto i              = s.instance(name, "C_REC", {}, false);
    // The label is dropped in favour of a plain number, so the address does not depend on any
    // place in the code. SELF gets 0x7FFF0000 and ITEM 0x7FFF0004.
    s.record(i).address_label = {};
    s.record(i).word          = address++;
  }
}

// Needs a script in which `declare_record_class` declared the class; the member types of
// `VmRecord` have to match the declared INT, FLOAT and STRING.
void bind_record_class(skarda::DaedalusScript& script) {
  script.register_member("C_REC.ID", &VmRecord::id);
  script.register_member("C_REC.LEVEL", &VmRecord::level);
  script.register_member("C_REC.NAME", &VmRecord::name);
}

void declare_game_classes(ScriptBuilder& s) {
  s.class_("C_NPC");
  s.member("C_NPC", "ID", DaedalusDataType::INT);
  s.class_("C_ITEM");
  s.member("C_ITEM", "ID", DaedalusDataType::INT);
  s.class_("C_SVM");
  s.member("C_SVM", "X", DaedalusDataType::INT);
  s.member("C_SVM", "S", DaedalusDataType::STRING);
}

void bind_game_classes(skarda::DaedalusScript& script) {
  script.register_member("C_NPC.ID", &skarda::INpc::id);
  script.register_member("C_ITEM.ID", &skarda::IItem::id);
  // C_SVM gets no C++ members, unlike the two classes above, and must already be declared for the
  // lookup to find it.
  script.register_as_opaque(script.find_symbol_by_name("C_SVM"));
}

// Raw bytecode names symbols by index, so the order of these declarations is part of the input
// format: inserting or moving one changes what existing inputs mean.
std::vector<std::byte> vm_fuzz_script(std::span<const std::uint8_t> code) {
  ScriptBuilder s;
  s.int_var("I", 1);
  s.int_var("ARR", 4);
  s.int_const("K", {7, -1});
  s.float_var("F", 3);
  s.string_var("S", 2);
  s.string_const("SK", {"const"});
  s.function_var("FV", 1);
  declare_record_class(s, true);
  const auto inst              = s.instance("REC", "C_REC");
  s.record(inst).address_label = {};
  // Lies clear of the five globals, which take 0x7FFF0000 to 0x7FFF0004.
  s.record(inst).word          = 0x7FFF0100;
  s.function("MAIN", DaedalusDataType::INT);
  s.external("EXT", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}}, 0x7FFFFFF0);
  const auto rec              = s.function("RECURSE", DaedalusDataType::INT,
                                           {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::STRING}});
  s.record(rec).address_label = {};
  // A fixed address within the raw bytes, so a call to RECURSE continues at byte 16 whatever is
  // there. An input of 16 bytes or fewer has no code at that address.
  s.record(rec).word          = 16;
  s.local("RECURSE", "L", DaedalusDataType::INT, 2);
  s.local("RECURSE", "T", DaedalusDataType::STRING);
  // Appended, so that the indexes above stay those of earlier corpora.
  declare_game_classes(s);
  s.external(
      "EXT3", DaedalusDataType::INT,
      {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::STRING}, {"C", DaedalusDataType::INSTANCE}},
      0x7FFFFFF1);
  s.external(
      "UNBOUND", DaedalusDataType::STRING,
      {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::STRING}, {"C", DaedalusDataType::FUNCTION}},
      0x7FFFFFF2);
  for (auto [name, address] : {std::pair{"TYPED", 32}, std::pair{"NAKED", 48}}) {
    const auto f              = s.function(name, DaedalusDataType::INT, {{"A", DaedalusDataType::INT}});
    s.record(f).address_label = {};
    s.record(f).word          = address;
  }
  auto& a = s.code();
  a.label("MAIN");
  // The bytes go in unchecked, so unknown opcodes and cut-off operands reach the machine as they
  // are.
  for (std::uint8_t byte : code) a.raw({byte});
  return s.build();
}
}  // namespace skarda_kit
