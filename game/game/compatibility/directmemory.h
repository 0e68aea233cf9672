#pragma once

#include "cpu32.h"
#include "dmahost.h"
#include "enginelayouts.h"
#include "mem32.h"

#include <skarda/script_instance.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skarda {
class DaedalusScript;
class DaedalusSymbol;
class DaedalusVm;
}  // namespace skarda

class GameScript;

// The engine-memory layer for scripts that carry the Ikarus and LeGo packages, which read and
// write the original engine's memory at fixed addresses, jump inside script code through the
// parser's stack pointer and call engine functions by address. It emulates that memory, keeps it
// in step with the live script machine and stands in for the packages' low-level functions.
class DirectMemory {
 public:
  // One symbol's value slot in the script-variable mirror.
  struct ScriptVar {
    Compatibility::zString data;
  };
  static_assert(sizeof(ScriptVar) == 20);

  // A running REPEAT loop: its variable and its bound.
  struct LPayload {
    skarda::DaedalusSymbol* i = nullptr;
    int32_t len               = 0;
  };

  // A script instance whose members live in emulated memory at `address`.
  class memory_instance : public skarda::DaedalusTransientInstance {
   public:
    memory_instance(DirectMemory& owner, ptr32_t address);
    ~memory_instance() override;

    void set_int(const skarda::DaedalusSymbol& sym, uint16_t index, int32_t value) override;
    int32_t get_int(const skarda::DaedalusSymbol& sym, uint16_t index) const override;
    void set_float(const skarda::DaedalusSymbol& sym, uint16_t index, float value) override;
    float get_float(const skarda::DaedalusSymbol& sym, uint16_t index) const override;
    void set_string(const skarda::DaedalusSymbol& sym, uint16_t index, std::string_view value) override;
    const std::string& get_string(const skarda::DaedalusSymbol& sym, uint16_t index) const override;

    DirectMemory& owner;
    const ptr32_t address;

   private:
    ptr32_t memberAddress(const skarda::DaedalusSymbol& sym, uint16_t index) const;
    mutable std::string text;
  };

  // True when the script carries the packages: all six of their marker symbols exist.
  static bool isRequired(const skarda::DaedalusScript& script);

  DirectMemory(GameScript& owner, skarda::DaedalusVm& vm);
  // The layer over any game services; the game's binding uses the constructor above.
  DirectMemory(std::unique_ptr<DmaHost> host, skarda::DaedalusVm& vm);
  ~DirectMemory();
  DirectMemory(const DirectMemory&)            = delete;
  DirectMemory& operator=(const DirectMemory&) = delete;

  void tick(uint64_t dt);
  void eventPlayAni(std::string_view name);
  std::string_view menuMain() const;
  const skarda::DaedalusSymbol* findSymbolByAddress(uint32_t address) const;
  std::string demangleAddress(uint32_t address) const;

  Mem32& memory() { return *mem32; }
  Cpu32& processor() { return *cpu; }
  ptr32_t variablesBase() const { return scriptVariables; }
  ptr32_t symbolsBase() const { return scriptSymbols; }

  void memAssignString(Compatibility::zString& str, std::string_view text);
  void memFromString(std::string& text, const Compatibility::zString& str);

  // The longest text-line list the per-frame view pass follows.
  static constexpr uint32_t maxTextLines = 4096;

 private:
  enum class Order { acquire, release };

  void setupFunctionTable();
  void setupIkarusLoops();
  void setupEngineText();
  void setupEngineMemory();
  void setupAsmint();
  void setupMemoryFunctions();
  void setupDirectFunctions();
  void setupWinapiFunctions();
  void setupUtilityFunctions();
  void setupHookEngine();
  void setupMathFunctions();
  void setupStringsFunctions();
  void setupzCParserFunctions();
  void setupInitFileFunctions();
  void setupUiFunctions();
  void setupFontFunctions();
  void setupNpcFunctions();
  void setupWorldFunctions();
  void setupOwnOverrides();
  void tickUi();

  void memoryCallback(Compatibility::zCParser& p, Order order);
  void memoryCallback(ScriptVar& v, uint32_t index, Order order);
  void memoryCallback(Compatibility::zCPar_Symbol& s, uint32_t index, Order order);

  // Loop constructs.
  void repeat(skarda::DaedalusVm& vm);
  void while_(skarda::DaedalusVm& vm);
  void mem_goto(skarda::DaedalusVm& vm);
  void loop_trap(skarda::DaedalusSymbol& sym);
  uint32_t traceBackExpression(skarda::DaedalusVm& vm, uint32_t address) const;
  // Execution continues at `address` once the current instruction completes.
  void continueAt(uint32_t address);

  // Memory functions.
  std::shared_ptr<skarda::DaedalusInstance> mem_ptrtoinst(ptr32_t address);
  int mem_insttoptr(int index);
  void _takeref(skarda::DaedalusVm& vm);
  void mem_assigninst(int index, int address);
  ptr32_t instanceAddress(const skarda::DaedalusInstance& inst) const;

  void teleportNpcToWp(int npc, std::string_view waypoint);
  skarda::DaedalusSymbol* symbolOfSlot(ptr32_t address) const;
  size_t symbolCount() const;

  std::unique_ptr<DmaHost> gameScript;
  skarda::DaedalusVm& vm;
  std::unique_ptr<Mem32> mem32;
  std::unique_ptr<Cpu32> cpu;
  uint32_t versionHint = 0;
  Compatibility::zCTimer zTimer{};
  Compatibility::oGame memGame{};
  char menuName[17]       = {};
  float spawnRange        = 0.f;
  ptr32_t oGame_Pointer   = 0;
  ptr32_t gameman_Ptr     = 0;
  ptr32_t zFactory_Ptr    = 0;
  ptr32_t fontMan_Ptr     = 0;
  ptr32_t focusList[6]    = {};
  ptr32_t scriptVariables = 0;
  ptr32_t scriptSymbols   = 0;
  std::unordered_map<uint32_t, LPayload> loopPayload;
  std::unordered_map<uint32_t, uint32_t> loopBacktrack;
  std::vector<const skarda::DaedalusSymbol*> symbolsByAddress;
  ptr32_t ASMINT_InternalStack = 0;
  ptr32_t ASMINT_CallTarget    = 0;

  // Loop markers and functions as found in the script; all ones for none.
  uint32_t endSymbol      = uint32_t(-1);
  uint32_t continueSymbol = uint32_t(-1);
  uint32_t repeatAddress  = uint32_t(-1);
  uint32_t whileAddress   = uint32_t(-1);
};
