/*
 * Builds the emulated memory and the processor, installs the replacements for script functions on
 * the script machine, and then serves the calls that come in while the game runs. Those are the
 * per-frame tick, script calls written as text in animation events, and lookups from an address to
 * a symbol. Script functions are found through a table sorted by address that is built first
 * during construction, while engine functions are named by searching the script's integer
 * constants. The script machine is held by reference and must outlive this object.
 */
#include "directmemory.h"

#include "gamescripthost.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>
#include <skarda/script.h>
#include <skarda/vm.h>

#include <algorithm>
#include <cstring>
#include <limits>

using skarda::DaedalusDataType;
using skarda::DaedalusFunction;
using skarda::DaedalusNakedCall;
using skarda::DaedalusSymbol;
using skarda::DaedalusVm;

bool DirectMemory::isRequired(const skarda::DaedalusScript& script) {
  // Any symbol kind counts: the packages declare some of these as functions, some as variables.
  for (const char* name : {"Ikarus_Version", "MEM_InitAll", "MEM_ReadInt", "MEM_WriteInt", "_@", "_^"})
    if (script.find_symbol_by_name(name) == nullptr) return false;
  return true;
}

DirectMemory::DirectMemory(GameScript& owner, DaedalusVm& vm)
    : DirectMemory(std::make_unique<GameScriptHost>(owner), vm) {}

DirectMemory::DirectMemory(std::unique_ptr<DmaHost> host, DaedalusVm& vm)
    : gameScript(std::move(host)), vm(vm) {
  // The processor keeps references to this object and to the memory, so the memory has to exist
  // before it; the setup steps further down come after both.
  mem32       = std::make_unique<Mem32>();
  cpu         = std::make_unique<Cpu32>(*this, *mem32);
  versionHint = 0x1E1405C7;
  spawnRange  = 1000.f;

  if (const DaedalusSymbol* s = vm.find_symbol_by_name("Ikarus_Version")) {
    // The value is read only from a plain integer symbol that has at least one; anything else is
    // logged as version 0.
    const int32_t v =
        s->type() == DaedalusDataType::INT && !s->is_member() && s->count() > 0 ? s->get_int(0) : 0;
    Vantor::Log::i("DMA mod detected: Ikarus v", v);
  }
  // This symbol is optional, unlike the markers isRequired asks for, and only a string symbol
  // supplies the text to log.
  if (const DaedalusSymbol* s = vm.find_symbol_by_name("LeGo_Version")) {
    if (s->type() == DaedalusDataType::STRING && !s->is_member() && s->count() > 0)
      Vantor::Log::i("DMA mod detected: ", s->get_string(0));
    else
      Vantor::Log::i("DMA mod detected: ", "LeGo");
  }

  setupFunctionTable();
  setupIkarusLoops();
  setupEngineText();
  setupEngineMemory();
  setupAsmint();

  setupMemoryFunctions();
  setupDirectFunctions();
  setupWinapiFunctions();
  setupUtilityFunctions();
  setupHookEngine();
  setupMathFunctions();
  setupStringsFunctions();
  setupzCParserFunctions();
  setupInitFileFunctions();
  setupUiFunctions();
  setupFontFunctions();
  setupNpcFunctions();
  setupWorldFunctions();

  setupOwnOverrides();
}

DirectMemory::~DirectMemory() {
  // The machine outlives the layer in some owners: nothing of it may call back into a freed one.
  vm.register_access_trap({});
}

size_t DirectMemory::symbolCount() const {
  return vm.symbols().size();
}

void DirectMemory::setupFunctionTable() {
  // The table holds pointers to the machine's symbols, not copies, so the symbols must stay in
  // place while it is in use.
  symbolsByAddress.clear();
  for (const DaedalusSymbol& s : vm.symbols())
    if (s.type() == DaedalusDataType::FUNCTION && s.address() != 0) symbolsByAddress.push_back(&s);
  // Symbols that share an address keep their script order, so an exact lookup finds the first of
  // them. The binary search in findSymbolByAddress depends on this sorting.
  std::stable_sort(
      symbolsByAddress.begin(), symbolsByAddress.end(),
      [](const DaedalusSymbol* a, const DaedalusSymbol* b) { return a->address() < b->address(); });
}

// Finds the function that starts at the address or, failing that, the last one that starts before
// it, so an address inside a body leads to its function. With functions at 100 and 250, address
// 250 gives the second, 180 the first and 60 null. No end is checked: an address past the last
// function's code still gives that function.
const DaedalusSymbol* DirectMemory::findSymbolByAddress(uint32_t address) const {
  auto it = std::lower_bound(symbolsByAddress.begin(), symbolsByAddress.end(), address,
                             [](const DaedalusSymbol* s, uint32_t a) { return s->address() < a; });
  if (it != symbolsByAddress.end() && (*it)->address() == address) return *it;
  if (it == symbolsByAddress.begin()) return nullptr;
  return *(it - 1);
}

// Goes through the symbols for an integer constant whose first value is the address and returns
// its name. The first match wins when several constants hold the same value, and no match gives
// the empty text. This is a full scan; callFunction reaches it once per unknown target.
std::string DirectMemory::demangleAddress(uint32_t address) const {
  for (const DaedalusSymbol& s : vm.symbols()) {
    if (!s.is_const() || s.is_member() || s.type() != DaedalusDataType::INT || s.count() == 0) continue;
    // Compared as signed, because script integers are signed: 0x80000000 matches a constant
    // holding -2147483648.
    if (s.get_int(0) == int32_t(address)) return s.name();
  }
  return {};
}

std::string_view DirectMemory::menuMain() const {
  // The length stops at 16 even without a terminating zero. The view points into the member, so it
  // shows later changes and must not outlive this object.
  return std::string_view(menuName, strnlen(menuName, 16));
}

void DirectMemory::tick(uint64_t) {
  // Only a function is a frame hook; a variable of that name is left alone rather than failing
  // every frame.
  if (const DaedalusSymbol* hook = vm.find_symbol_by_name("_FF_Hook");
      hook != nullptr && hook->type() == DaedalusDataType::FUNCTION)
    vm.call_function(hook);
  // Comes after the script's hook, so the interface pass sees what the hook did in this frame.
  tickUi();
}

void DirectMemory::setupOwnOverrides() {
  vm.override_function("MEM_PrintStackTrace", [this]() {
    Vantor::Log::e("[start of stacktrace]");
    vm.print_stack_trace();
    Vantor::Log::e("[end of stacktrace]");
  });
  vm.override_function("MEM_SendToSpy", [](int, std::string_view text) { Vantor::Log::d("[zpy]: ", text); });
  vm.override_function("MEM_ReplaceFunc", [](DaedalusFunction target, DaedalusFunction replacement) {
    // Either argument may carry no symbol; its name then counts as empty instead of being read
    // through null.
    const std::string from = target.value != nullptr ? target.value->name() : std::string();
    const std::string to   = replacement.value != nullptr ? replacement.value->name() : std::string();
    // The packages route these two through themselves; the layer answers both already.
    if (from == "MEM_SENDTOSPY" || from == "MEM_PRINTSTACKTRACE") return;
    // The pair is only logged here; this handler redirects nothing.
    Vantor::Log::d("mem_replacefunc: ", from, " -> ", to);
  });
  // The empty bodies here stand in for the scripts' own versions, so that script code does not
  // run.
  vm.override_function("MEMINT_SetupExceptionHandler", []() {});
  vm.override_function("MEMINT_ReplaceSlowFunctions", []() {});
  vm.override_function("MEM_InitStatArrs", []() {});
  vm.override_function("MEM_InitRepeat", []() {});
  vm.override_function("MEM_GetCommandLine", []() { return std::string(); });

  // The names checked with this helper are optional: an override is installed only where the
  // script has a function of that name, not a variable.
  auto defined = [this](const char* name) {
    const DaedalusSymbol* s = vm.find_symbol_by_name(name);
    return s != nullptr && s->type() == DaedalusDataType::FUNCTION;
  };
  if (defined("_RENDER_INIT"))
    vm.override_function("_RENDER_INIT", []() { Vantor::Log::e("not implemented call [_RENDER_INIT]"); });
  if (defined("PRINT_FIXPS")) vm.override_function("PRINT_FIXPS", []() {});
  if (defined("TELEPORTNPCTOWP"))
    vm.override_function("TELEPORTNPCTOWP",
                         [this](int npc, std::string_view wp) { teleportNpcToWp(npc, wp); });
  if (defined("LOG_MOVETOTOP"))
    vm.override_function("LOG_MOVETOTOP",
                         [](std::string_view) { Vantor::Log::e("not implemented call [LOG_MOVETOTOP]"); });
  if (defined("WRITENOP")) vm.override_function("WRITENOP", [](int, int) {});
  if (defined("MEM_SETKEYS")) vm.override_function("MEM_SETKEYS", [](std::string_view, int, int) {});
  if (defined("INIT_QUIVERS_ALWAYS")) vm.override_function("INIT_QUIVERS_ALWAYS", []() {});
}

// The waypoint is checked first and a bad one is logged; an index that does not lead to a live
// character is ignored without a message. Nothing is moved until every check has passed.
void DirectMemory::teleportNpcToWp(int npc, std::string_view waypoint) {
  World* world        = gameScript->world();
  const WayPoint* pnt = world != nullptr ? world->findPoint(waypoint) : nullptr;
  if (pnt == nullptr) {
    Vantor::Log::d("TeleportNpcToWP: invalid waypoint: ", waypoint);
    return;
  }
  // A negative index is refused before the cast, which would turn -1 into 4294967295.
  DaedalusSymbol* sym = npc < 0 ? nullptr : vm.find_symbol_by_index(uint32_t(npc));
  if (sym == nullptr || sym->type() != DaedalusDataType::INSTANCE) return;
  // The cast gives null both for an empty instance and for one that is not a character, so one
  // test covers both.
  auto* rec = dynamic_cast<skarda::INpc*>(sym->get_instance().get());
  if (rec == nullptr || rec->user_ptr == nullptr) return;
  // The pointer is untyped, so this holds only as long as user_ptr was set from an Npc pointer.
  Npc* target = static_cast<Npc*>(rec->user_ptr);
  target->setPosition(pnt->position());
  target->setDirection(pnt->direction());
}

namespace {

// An optionally signed decimal number up to the first non-digit; 0 when there is none or it does
// not fit 32 bits.
int32_t tokenInt(std::string_view t) {
  size_t at     = 0;
  bool negative = false;
  // Steps over either sign but remembers only the minus, so "-12x" gives -12 and "+7" gives 7.
  if (at < t.size() && (t[at] == '-' || t[at] == '+')) negative = t[at++] == '-';
  int64_t v   = 0;
  bool digits = false;
  for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at) {
    digits = true;
    v      = v * 10 + (t[at] - '0');
    // The limit is one above the largest positive value, so the digits of -2147483648 still pass;
    // the range check after the sign then rejects a positive 2147483648. Leaving early also keeps
    // a long run of digits from overflowing the 64-bit sum.
    if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (!digits) return 0;
  v = negative ? -v : v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return int32_t(v);
}

// A backslash makes the next character literal, except that an underscore after it becomes a
// space. Arguments are split at spaces, so a space inside one has to be written this way:
// Old\_Camp gives "Old Camp". A backslash at the very end is kept.
std::string unescape(std::string_view t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size()) {
      ++i;
      out += t[i] == '_' ? ' ' : t[i];
    } else {
      out += t[i];
    }
  }
  return out;
}

// The machine's checked call for string arguments, which its own typed call does not take: the
// same checks and messages, the arguments pushed in order, any result dropped.
void callWithStrings(DaedalusVm& vm, const DaedalusSymbol* sym, const std::vector<std::string>& args) {
  if (sym->type() != DaedalusDataType::FUNCTION)
    throw skarda::DaedalusVmException("Cannot call " + sym->name() + ": not a function");
  const auto params = vm.find_parameters_for_function(sym);
  const size_t n    = args.size();
  const size_t m    = params.size();
  const auto counts = ": given " + std::to_string(n) + " expected " + std::to_string(m);
  // Count and types are all checked before the first push, so a refused call leaves nothing behind
  // on the machine's stack.
  if (m < n) throw skarda::DaedalusVmException("too many arguments provided for " + sym->name() + counts);
  if (m > n) throw skarda::DaedalusVmException("not enough arguments provided for " + sym->name() + counts);
  for (size_t i = 0; i < n; ++i)
    if (params[i].type() != DaedalusDataType::STRING)
      throw skarda::DaedalusIllegalExternalParameter(&params[i], "string", uint8_t(i + 1));
  for (const std::string& a : args) vm.push_string(a);
  vm.unsafe_call(sym);
  // The result has to be taken off with the pop that fits its type, or it would stay on the stack
  // for whatever runs next.
  if (sym->has_return()) {
    switch (sym->rtype()) {
      case DaedalusDataType::FLOAT:
        static_cast<void>(vm.pop_float());
        break;
      case DaedalusDataType::STRING:
        static_cast<void>(vm.pop_string());
        break;
      case DaedalusDataType::INSTANCE:
        static_cast<void>(vm.pop_instance());
        break;
      default:
        static_cast<void>(vm.pop_int());
        break;
    }
  }
}

}  // namespace

// Runs a script call written as text: the word CALL, a signature, the arguments, then the
// function's symbol index. "CALL S Hello\_there 1234" calls symbol 1234 with "Hello there". Names
// without the prefix are ignored, and unknown signatures are only logged.
void DirectMemory::eventPlayAni(std::string_view name) {
  constexpr std::string_view prefix = "CALL ";
  if (name.substr(0, prefix.size()) != prefix) return;
  const std::string_view rest = name.substr(prefix.size());
  const size_t space          = rest.find(' ');
  const std::string_view sig  = space == std::string_view::npos ? rest : rest.substr(0, space);
  // Without a second space the same word serves as signature and argument, so "CALL 1234" finds
  // its symbol index in token 0.
  std::string_view argPart    = space == std::string_view::npos ? rest : rest.substr(space + 1);

  std::vector<std::string_view> tok;
  // Splits into at most ten tokens and drops anything after the tenth. Two spaces in a row give an
  // empty token, so later positions shift by one.
  while (tok.size() < 10) {
    const size_t at = argPart.find(' ');
    if (at == std::string_view::npos || tok.size() == 9) {
      tok.push_back(argPart.substr(0, at));
      break;
    }
    tok.push_back(argPart.substr(0, at));
    argPart = argPart.substr(at + 1);
  }
  // A token that is not there reads as empty text, which tokenInt turns into 0.
  auto token = [&](size_t i) { return i < tok.size() ? tok[i] : std::string_view(); };
  auto fn    = [&](size_t i) -> const DaedalusSymbol* {
    const int32_t id = tokenInt(token(i));
    // A negative index gives null, and the branches below then make no call.
    return id < 0 ? nullptr : vm.find_symbol_by_index(uint32_t(id));
  };

  if (!sig.empty() && sig[0] >= '0' && sig[0] <= '9') {
    if (const DaedalusSymbol* f = fn(0)) vm.call_function(f);
  } else if (sig == "I") {
    // The index follows the arguments, so it sits at token 1 after one argument and at token 2
    // after two.
    if (const DaedalusSymbol* f = fn(1)) vm.call_function(f, int(tokenInt(token(0))));
  } else if (sig == "S") {
    if (const DaedalusSymbol* f = fn(1)) callWithStrings(vm, f, {unescape(token(0))});
  } else if (sig == "SS") {
    if (const DaedalusSymbol* f = fn(2)) callWithStrings(vm, f, {unescape(token(0)), unescape(token(1))});
  } else if (sig == "NSII") {
    // Recognised; the call it stands for is not made.
  } else {
    Vantor::Log::d("Ikarus: skip ai-call: ", name);
  }
}
