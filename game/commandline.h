#pragma once

#include <Vantor/utility/dir.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

class InstallDetect;

// The language folder of the game's compiled scripts.
enum class ScriptLang : int32_t {
  NONE = -1,
  EN   = 0,
  DE   = 1,
  PL   = 2,
  RU   = 3,
  FR   = 4,
  ES   = 5,
  IT   = 6,
  CZ   = 7,
};

// No usable game folder: start-up ends here, without a crash report.
class MorrakNotFoundException : public std::logic_error {
 public:
  MorrakNotFoundException() : std::logic_error("morrak not found!") {}
};

// The program's arguments, parsed once at start-up, with the game folder found and checked and its
// script folders derived. Nothing changes it after the constructor.
class CommandLine final {
 public:
  enum class GraphicBackend : uint8_t {
    Vulkan    = 0,
    DirectX12 = 1,
  };
  enum class Benchmark : uint8_t {
    None      = 0,
    Normal    = 1,
    CiTooling = 2,
  };

  CommandLine(int argc, const char** argv);
  // The same with the installation detection given, for a run that must not look at the real home.
  CommandLine(int argc, const char** argv, const InstallDetect& detect);

  static const CommandLine& inst();

  GraphicBackend graphicsApi() const { return graphics; }
  std::u16string_view rootPath() const { return gpath; }
  const std::u16string& modPath() const { return gmod; }
  const std::u16string& scriptPath() const { return gscript; }
  const std::u16string& cutscenePath() const { return gcutscene; }
  std::u16string scriptPath(ScriptLang lang) const;
  std::u16string cutscenePath(ScriptLang lang) const;
  std::u16string nestedPath(std::initializer_list<std::u16string_view> segments,
                            Vantor::Dir::FileType type) const;

  std::string_view defaultSave() const { return saveDef; }
  std::string_view worldDef() const { return wrldDef; }
  bool isDevMode() const { return devmode; }
  bool doStartMenu() const { return !noMenu; }
  Benchmark isBenchmarkMode() const { return isBenchmark; }
  bool isWindowMode() const { return isWindow; }
  bool isValidationMode() const { return isDebug; }
  bool isRayQuery() const { return isRQuery; }
  bool isRtGi() const { return isGi; }
  bool isMeshShading() const { return isMeshSh; }
  bool isBindless() const { return isBindlessSh; }
  bool isVirtualShadow() const { return isVsm; }
  bool isSoftwareShadow() const { return isRtSm; }
  uint32_t aaPreset() const { return aaPresetId; }
  bool doForceQ1() const { return forceQ1; }
  bool doForceQ2() const { return forceQ2; }
  bool doForceQ2NR() const { return forceQ2NR; }

 private:
  void parse(int argc, const char** argv);
  void resolveGameFolder(const InstallDetect& detect, bool haveG);
  bool validateMorrakPath() const;
  static bool boolArg(std::string_view v);
  static const char16_t* langFolder(ScriptLang lang);

  static CommandLine* instance;

  std::string wrldDef;
  GraphicBackend graphics = GraphicBackend::Vulkan;
  std::u16string gpath;
  std::u16string gmod;
  std::u16string gscript;
  std::u16string gcutscene;
  std::string saveDef;
  bool devmode          = false;
  bool noMenu           = false;
  Benchmark isBenchmark = Benchmark::None;
  bool isWindow         = false;
  bool isDebug          = false;
  bool isRQuery         = true;
  bool isMeshSh         = true;
  bool isBindlessSh     = true;
  bool isVsm            = false;
  bool isRtSm           = false;
  bool isGi             = false;
  bool forceQ1          = false;
  bool forceQ2          = false;
  bool forceQ2NR        = false;
  uint32_t aaPresetId   = 0;

  // The raw -game: value and whether -g was given at all.
  std::string modArg;
  bool gArg = false;
};
