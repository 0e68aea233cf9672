/*
 * Builds the error types directly, without running a VM, and checks their texts and their place in
 * the class hierarchy. The symbol's name and the expected type come from the script's symbol
 * table, while the offending type is handed in as text.
 */
#include <skarda/vm.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {
using skarda::DaedalusDataType;
using skarda_kit::ScriptBuilder;

static_assert(std::is_base_of_v<skarda::DaedalusScriptError, skarda::DaedalusVmException>);
static_assert(std::is_base_of_v<skarda::DaedalusScriptError, skarda::DaedalusIllegalExternalDefinition>);
// A catch of the definition error must also take the return type and parameter errors, so host
// code can handle both in one place.
static_assert(
    std::is_base_of_v<skarda::DaedalusIllegalExternalDefinition, skarda::DaedalusIllegalExternalReturnType>);
static_assert(
    std::is_base_of_v<skarda::DaedalusIllegalExternalDefinition, skarda::DaedalusIllegalExternalParameter>);

TEST(VmExceptions, ExternalMessagesNameTheSymbolAndBothTypes) {
  ScriptBuilder s;
  s.function("F", DaedalusDataType::INT, {{"A", DaedalusDataType::INT}, {"P", DaedalusDataType::STRING}});
  s.function("ODD", DaedalusDataType::INT, {{"Q", DaedalusDataType::INT}});
  // Neither raw value has a type name, so both messages have to fall back to 'unknown'.
  s.record("ODD").offset_word = 12;  // a return type without a name
  s.record("ODD.Q").type      = 9;
  s.code().label("F").label("ODD");
  auto script   = s.load();
  const auto* f = script.find_symbol_by_name("F");
  const auto* p = script.find_symbol_by_name("F.P");

  const skarda::DaedalusIllegalExternalReturnType ret(f, "void");
  EXPECT_STREQ(ret.what(), "external F has illegal return type 'void', expected 'int'");
  EXPECT_EQ(ret.sym, f);

  // The number is given by the caller and printed as it stands, here 2 for the second parameter.
  const skarda::DaedalusIllegalExternalParameter par(p, "int/func", 2);
  EXPECT_STREQ(par.what(), "external F.P has illegal parameter type 'int/func' (no. 2), expected 'string'");
  EXPECT_EQ(par.sym, p);

  const skarda::DaedalusIllegalExternalReturnType odd_ret(script.find_symbol_by_name("ODD"), "int");
  EXPECT_STREQ(odd_ret.what(), "external ODD has illegal return type 'int', expected 'unknown'");
  const skarda::DaedalusIllegalExternalParameter odd_par(script.find_symbol_by_name("ODD.Q"), "int", 1);
  EXPECT_STREQ(odd_par.what(), "external ODD.Q has illegal parameter type 'int' (no. 1), expected 'unknown'");

  const skarda::DaedalusIllegalExternalDefinition def(f, "as given");
  EXPECT_STREQ(def.what(), "as given");
  EXPECT_STREQ(skarda::DaedalusVmException("text").what(), "text");
}
}  // namespace
