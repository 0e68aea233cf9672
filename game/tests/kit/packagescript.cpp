/*
 * Writes script packages with empty bodies into a ScriptBuilder: a version constant, loop markers
 * and functions. One table of signatures drives the functions, so a caller that walks
 * packageFunctions() sees the same rows that addEnginePackages() turns into symbols. Each row
 * becomes two script functions, the named one and a CALL_ function that branches to it by label.
 * Names keep their mixed case in the table and turn upper case on the way into the script, after
 * the check against `without`.
 */
#include "packagescript.h"
#include "paramname.h"

#include <cctype>

namespace game_kit {

using Type = skarda::DaedalusDataType;

// The table is built on the first call and then kept, so the returned reference stays valid
// between calls.
const std::vector<PackageFunction>& packageFunctions() {
  constexpr Type V = Type::VOID, I = Type::INT, S = Type::STRING, F = Type::FUNCTION, N = Type::INSTANCE;
  // A row reads name, result, parameter types and, where given, the conditional flag:
  // MEM_ReadStatArr returns an int and takes two.
  static const std::vector<PackageFunction> table = {
      // The layer's own.
      {"MEM_PrintStackTrace", V, {}},
      {"MEM_SendToSpy", V, {I, S}},
      {"MEM_ReplaceFunc", V, {F, F}},
      {"MEMINT_SetupExceptionHandler", V, {}},
      {"MEMINT_ReplaceSlowFunctions", V, {}},
      {"MEM_InitStatArrs", V, {}},
      {"MEM_InitRepeat", V, {}},
      {"MEM_GetCommandLine", S, {}},
      {"_RENDER_INIT", V, {}, true},
      {"PRINT_FIXPS", V, {}, true},
      {"TELEPORTNPCTOWP", V, {I, S}, true},
      {"LOG_MOVETOTOP", V, {S}, true},
      {"WRITENOP", V, {I, I}, true},
      {"MEM_SETKEYS", V, {S, I, I}, true},
      {"INIT_QUIVERS_ALWAYS", V, {}, true},
      // Machine code.
      {"ASMINT_Init", V, {}},
      {"ASMINT_MyExternal", V, {}},
      {"ASMINT_CallMyExternal", V, {}},
      // Loops and labels.
      {"REPEAT", V, {I, I}},
      {"WHILE", V, {I}},
      {"MEM_Goto", V, {I}},
      {"MEM_Label", V, {I}},
      {"MEM_InitAll", V, {}},
      // Memory.
      {"MEM_GetAddress_Init", V, {}},
      {"MEM_PtrToInst", N, {I}},
      {"_^", N, {I}},
      {"MEM_InstToPtr", I, {I}},
      {"MEM_GetIntAddress", I, {I}},
      {"_@", I, {I}},
      {"MEM_GetStringAddress", I, {S}},
      {"_@s", I, {S}},
      {"MEM_GetFloatAddress", I, {I}},
      {"_@f", I, {I}},
      {"MEM_ReadInt", I, {I}},
      {"MEM_WriteInt", V, {I, I}},
      {"MEM_CopyBytes", V, {I, I, I}},
      {"MEM_ReadString", S, {I}},
      {"MEM_ReadStatArr", I, {I, I}},
      {"MEM_WriteStatArr", V, {I, I, I}},
      {"MEM_Alloc", I, {I}},
      {"MEM_Free", V, {I}},
      {"MEM_Realloc", I, {I, I, I}},
      // Direct calls.
      {"MEM_GetFuncIdByOffset", I, {I}},
      {"MEM_AssignInst", V, {I, I}},
      {"MEM_CallByID", V, {I}},
      {"MEM_CallByPtr", V, {I}},
      {"memint_stackpushint", V, {I}},
      {"memint_stackpushinst", V, {I}},
      {"memint_stackpushvar", V, {I}},
      {"memint_popstring", V, {}},
      {"mem_popintresult", I, {}},
      {"mem_popstringresult", S, {}},
      {"mem_popinstresult", N, {}},
      // Hooks, floats, strings.
      {"HookEngineI", V, {I, I, F}},
      {"LOCALS", V, {}},
      {"FINAL", I, {}},
      {"MKF", I, {I}},
      {"TRUNCF", I, {I}},
      {"ROUNDF", I, {I}},
      {"ADDF", I, {I, I}},
      {"SUBF", I, {I, I}},
      {"MULF", I, {I, I}},
      {"DIVF", I, {I, I}},
      {"STR_SubStr", S, {S, I, I}},
      {"STR_Upper", S, {S}},
      {"SB_TOSTRING", S, {}},
      // Options.
      {"MEM_GetMorrOpt", S, {S, S}},
      {"MEM_GetModOpt", S, {S, S}},
      {"MEM_MorrOptSectionExists", I, {S}},
      {"MEM_MorrOptExists", I, {S, S}},
      {"MEM_ModOptSectionExists", I, {S}},
      {"MEM_ModOptExists", I, {S, S}},
      {"MEM_SetMorrOpt", V, {S, S, S}},
  };
  return table;
}

void addEnginePackages(skarda_kit::ScriptBuilder& s, const std::string& without) {
  // The comparison is exact and uses the spelling in the table: "MEM_Alloc" drops both MEM_ALLOC
  // and CALL_MEM_ALLOC, while "MEM_ALLOC" would drop nothing.
  auto wanted = [&](const std::string& name) { return name != without; };
  // Compiled scripts store names in upper case; the lookups are case-insensitive on that.
  if (wanted("Ikarus_Version")) s.int_const("IKARUS_VERSION", {1});
  for (const char* marker : {"END", "BREAK", "CONTINUE"})
    if (wanted(marker)) s.int_var(marker);
  for (const PackageFunction& f : packageFunctions()) {
    if (!wanted(f.name)) continue;
    skarda_kit::ScriptBuilder::Parameters params;
    // Parameter names only need to differ within one function, so the position is enough: two
    // parameters become P0 and P1.
    for (size_t i = 0; i < f.params.size(); ++i) params.emplace_back(paramName(i), f.params[i]);
    std::string name = f.name;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    s.function(name, f.result, params, name);
    // Symbol and label share one string, and the bl in the caller finds the body by it.
    s.code().label(name).op(skarda::DaedalusOpcode::RSR);

    const std::string caller = "CALL_" + name;
    s.function(caller, f.result, params, caller);
    // The arguments stay on the stack for the callee, which takes them itself.
    s.code().label(caller).bl(name).op(skarda::DaedalusOpcode::RSR);
  }
}

}  // namespace game_kit
