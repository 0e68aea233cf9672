// Loads arbitrary bytes as a compiled script and walks every symbol through the lookups, the
// class layouts, element access and the instruction decoder. Script errors are expected; a crash,
// a sanitizer report, an exception of another kind or a broken invariant is a finding.
#include <skarda/script.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
using namespace skarda;

void check(bool ok) {
  if (!ok) std::abort();
}

/// An opaque instance with its type set, as the virtual machine sets it.
struct Opaque : DaedalusOpaqueInstance {
  Opaque(const DaedalusSymbol& cls, const std::vector<DaedalusSymbol*>& members)
      : DaedalusOpaqueInstance(cls, members) {
    _m_type = &typeid(DaedalusOpaqueInstance);
  }
};

template <typename F>
void refused_or_done(F&& f) {
  try {
    f();
  } catch (const DaedalusScriptError&) {
  }
}

void touch_elements(DaedalusSymbol& sym, DaedalusInstance* context) {
  if (sym.count() == 0) return;
  for (std::uint32_t i : {0U, sym.count() - 1}) {
    const auto index = static_cast<std::uint16_t>(i);
    // Counted up in unsigned arithmetic: a stored INT_MAX wraps as the scripts' own arithmetic does.
    refused_or_done([&] {
      sym.set_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(sym.get_int(index, context)) + 1U),
                  index, context);
    });
    refused_or_done([&] { sym.set_float(sym.get_float(index, context) + 1, index, context); });
    refused_or_done([&] { sym.set_string(sym.get_string(index, context) + "x", index, context); });
  }
}

void walk(DaedalusScript& script) {
  const std::size_t n = script.symbols().size();
  for (std::uint32_t i = 0; i < n; ++i) {
    DaedalusSymbol& sym = *script.find_symbol_by_index(i);
    check(sym.index() == i);
    (void)script.find_symbol_by_name(sym.name());
    (void)script.find_symbol_by_address(sym.address());

    if (sym.type() == DaedalusDataType::FUNCTION) {
      const DaedalusSymbol* end = script.symbols().data() + n;
      const auto params         = script.find_parameters_for_function(&sym);
      check(params.empty() || (params.data() > &sym && params.data() + params.size() <= end));
      const auto locals = script.find_locals_for_function(&sym);
      check(locals.empty() || locals.data() + locals.size() <= end);
    }

    if (sym.type() == DaedalusDataType::CLASS) {
      std::vector<DaedalusSymbol*> members = script.find_class_members(sym);
      refused_or_done([&] { Opaque as_read(sym, members); });
      refused_or_done([&] {
        script.register_as_opaque(&sym);
        check(sym.class_size() <= DaedalusOpaqueInstance::max_block_size);
      });
      refused_or_done([&] {
        Opaque block(sym, members);
        for (DaedalusSymbol* m : members) touch_elements(*m, &block);
        // Members of other classes through this block must be refused or fit it.
        for (std::uint32_t j = 0; j < n; ++j) touch_elements(*script.find_symbol_by_index(j), &block);
      });
      script.enumerate_instances_by_class_name(sym.name(), [&](DaedalusSymbol& inst) {
        check(inst.type() == DaedalusDataType::INSTANCE && inst.is_const());
      });
    }

    touch_elements(sym, nullptr);
    if (sym.type() == DaedalusDataType::INSTANCE && !sym.is_member()) {  // members hold no reference
      refused_or_done([&] {
        const auto& held = sym.get_instance();
        sym.set_instance(held);
      });
    }
    refused_or_done([&] {
      sym.grow(1);
      touch_elements(sym, nullptr);
    });
  }

  const std::uint32_t size = script.size();
  for (std::uint32_t a = 0; a <= size; ++a) {
    const DaedalusInstruction in = script.instruction_at(a);
    check(in.size == 1 || in.size == 5 || in.size == 6);
  }
  check(script.instruction_at(size + 1).size == 1);

  DaedalusSymbol* tmp = script.add_temporary_strings_symbol();
  check(tmp->index() == n);
  tmp->grow(3);
  tmp->set_string("t", 3, nullptr);
  check(script.find_symbol_by_name(tmp->name()) != tmp);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DaedalusScript script;
  auto r = Read::from(reinterpret_cast<const std::byte*>(data), size);
  try {
    script.load(r.get());
  } catch (const ParserError&) {
    return 0;
  }
  walk(script);
  return 0;
}
