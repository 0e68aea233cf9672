#pragma once

#include "commandline.h"
#include "game/dlgchoice.h"
#include "game/itmflags.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/visualfx.h"
#include "sound/soundfx.h"
#include "sound/soundoutput.h"
#include "ui/chapterscreen.h"
#include "ui/documentmenu.h"
#include "utils/inifile.h"

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/math/size.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/soundeffect.h>
#include <Vantor/system/vantorsignal.h>
#include <Vantor/utility/dir.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class AiOuputPipe;
class Camera;
class CameraDefinitions;
class FightAi;
class MusicDefinitions;
class ParticlesDefinitions;
class SoundDefinitions;
class VisualFxDefinitions;
class GameSession;
class Npc;
class QuestLog;
class VykFont;
class World;
class WorldView;

namespace Vantor {
class Widget;
}

namespace skarda {
class DaedalusScript;
class DaedalusVm;
}  // namespace skarda

// The one global game object: the options fixed at start-up, the layered settings, the game
// edition, the default names a mod may replace, and the running session. Every subsystem reaches it
// through inst().
class Morrak final {
 public:
  using Benchmark = CommandLine::Benchmark;
  using Props     = Vantor::AbstractGraphicsApi::Props;

  enum LoadState : int32_t {
    Idle       = 0,
    Loading    = 1,
    Saving     = 2,
    Finalize   = 3,
    FailedLoad = 4,
    FailedSave = 5,
  };
  // Runs on the loading thread: takes the running session (or leaves it) and gives the next one.
  using SessionFactory = std::function<std::unique_ptr<GameSession>(std::unique_ptr<GameSession>&&)>;

  struct VersionInfo {
    uint8_t game  = 2;
    int32_t patch = 0;
  };

  // Render and interface options, fixed once at start-up.
  struct Options {
    bool doRayQuery                 = false;
    bool doRtGi                     = false;
    bool doMeshShading              = false;
    bool doBindless                 = false;
    bool doVirtualShadow            = false;
    bool doSoftwareShadow           = false;
    bool doSoftwareRT               = false;
    std::uint32_t swRenderingPreset = 0;
    std::uint32_t aaPreset          = 0;
    bool hideFocus                  = false;
    float cameraFov                 = 67.5f;
    std::int32_t fpsLimit           = 0;
    float interfaceScale            = 1.f;
    std::int32_t inventoryCellSize  = 70;
    Vantor::Size newChapterSize{800, 600};
    Vantor::Size saveGameImageSize{0, 0};
    bool showHealthBar       = true;
    std::uint8_t showManaBar = 1;
    std::uint8_t showSwimBar = 1;
  };

  // Needs the command line and the resource manager; mounts the game's archives.
  Morrak();
  ~Morrak();
  Morrak(const Morrak&)            = delete;
  Morrak& operator=(const Morrak&) = delete;

  static Morrak* inst() { return instance; }
  // The options of the running game object, or the defaults while none exists.
  static const Options& options();
  const VersionInfo& version() const { return vinfo; }

  // The steps of the constructor that depend only on their inputs.
  static void readSystemPack(Options& o, const IniFile& systemPack);
  static void gateRenderOptions(Options& o, const CommandLine& cmd, const Props& gpu);
  static VersionInfo detectVersion(const CommandLine& cmd, const IniFile& baseIni);
  static void fillDefaults(IniFile& defaults, const Props& gpu);

  bool isInGame() const;
  // A session with a player who is not dead.
  bool isInGameAndAlive() const;
  GameSession* gameSession() const { return game.get(); }
  World* world() const;
  WorldView* worldView() const;
  Npc* player() const;
  Camera* camera() const;
  // The running game script's quest log: what its quest functions write and a save keeps.
  QuestLog* questLog() const;
  // The conversation's steps through the session: nothing follows and nothing runs without one.
  std::vector<DlgChoice> updateDialog(const DlgChoice& dlg, Npc& player, Npc& npc);
  bool dialogExec(const DlgChoice& dlg, Npc& player, Npc& npc);

  void setGame(std::unique_ptr<GameSession>&& g);
  std::unique_ptr<GameSession> clearGame();

  // The loading thread: one run at a time, handing the session over in both directions.
  void startLoad(std::string_view banner, SessionFactory factory);
  void startSave(Vantor::Texture2d&& preview, SessionFactory factory);
  LoadState checkLoading() const { return loadingFlag.load(); }
  bool finishLoading();
  LoadState cancelLoading();
  int loadingProgress() const { return loadProgress.load(); }
  void setLoadingProgress(int v) { loadProgress.store(v); }
  const Vantor::Texture2d& loadingBanner() const;
  // Requests to the user interface.
  void load(std::string_view slotFile);
  void quickLoad();
  void save(std::string_view slotFile, std::string_view name);
  void quickSave();

  void pushPause() { ++pauseSum; }
  void popPause() { --pauseSum; }
  bool isPause() const { return pauseSum != 0; }

  static float interfaceScale(const Vantor::Widget* w);

  bool isBenchmarkMode() const { return isBenchmark != Benchmark::None; }
  bool isBenchmarkModeCi() const { return isBenchmark == Benchmark::CiTooling; }
  void setBenchmarkMode(Benchmark b) { isBenchmark = b; }

  void tick(uint64_t dt);
  void updateAnimation(uint64_t dt);

  // A chapter screen a script asked for; announced on the first tick without an open dialogue.
  void introChapter(const ChapterScreen::Show& s);

  void openDialogPipe(Npc& player, Npc& npc, AiOuputPipe*& pipe);
  bool isNpcInDialog(const Npc& npc) const { return isNpcInDialogFn(&npc); }
  bool isInDialog() const { return isNpcInDialogFn(nullptr); }

  std::string_view defaultWorld() const { return wrldDef; }
  std::string_view defaultPlayer() const { return plDef; }
  std::string_view defaultGameDatFile() const { return gameDatDef; }
  std::string_view defaultOutputUnits() const { return ouDef; }
  std::string_view defaultSave() const;
  std::string_view menuMain() const;

  static std::vector<ItmFlags>& invCatOrder();
  std::vector<std::unique_ptr<DocumentMenu::Show>>& docs() { return documents; }
  std::unique_ptr<DocumentMenu::Show>& getDocument(int id);

  static std::u16string nestedPath(std::initializer_list<std::u16string_view> segments,
                                   Vantor::Dir::FileType type);

  bool isGodMode() const { return godMode; }
  void setGodMode(bool g) { godMode = g; }
  bool isDesktop() const { return desktop; }
  void toggleDesktop() { desktop = !desktop; }
  bool doFrate() const { return showFpsCounter; }
  void setFRate(bool f) { showFpsCounter = f; }
  bool doClock() const { return showTime; }
  void setClock(bool t) { showTime = t; }
  bool doVobBox() const { return vobBox; }
  void setVobBox(bool v) { vobBox = v; }
  bool doVobRays() const { return vobRays; }
  void setVobRays(bool v) { vobRays = v; }
  static bool isDevModeEnabled();
  static void setDevModeEnabled(bool e);

  std::mt19937& randGenerator() { return randGen; }

  // Compiled script files, the machines over them and the tables built from the side scripts.
  skarda::DaedalusScript loadScript(std::string_view datFile, ScriptLang lang);
  std::unique_ptr<skarda::DaedalusVm> createCindrelVm(std::string_view datFile, ScriptLang lang);
  void setupCommonScriptClasses(skarda::DaedalusScript& script);
  void setupVmCommonApi(skarda::DaedalusVm& vm);
  void setupGlobalScripts();

  static FightAi* fai();
  static CameraDefinitions* cameraDef();
  static SoundDefinitions* sfx();
  static MusicDefinitions* musicDef();
  const VisualFx* loadVisualFx(std::string_view name);
  const ParticleFx* loadParticleFx(std::string_view name, bool relaxed = false);
  const ParticleFx* loadParticleFx(const ParticleFx* base, const VisualFx::Key* key);

  // Global sounds: cached effect definitions, played without a position until they finish.
  const SoundFx* loadSoundFx(std::string_view name);
  const SoundFx* loadSoundWavFx(std::string_view file);
  void emitGlobalSound(const SoundFx* sfx);
  void emitGlobalSound(const Vantor::Sound& clip);
  void emitGlobalSound(std::string_view name);
  void emitGlobalSoundWav(std::string_view file);
  // Effects started and not yet seen finished.
  size_t globalSoundCount();
  // Replaces how cache misses are built (both caches); an empty function restores the default.
  using SoundFxBuilder = std::function<SoundFx(std::string_view name, bool wav)>;
  void setSoundFxBuilder(SoundFxBuilder b) { sndBuilder = std::move(b); }
  // The device the world's positional sounds are made on.
  SoundOutput& soundDevice() { return sndDev; }

  std::string_view messageFromSvm(std::string_view id, int voice) const;
  std::string_view messageByName(std::string_view id) const;
  uint32_t messageTime(std::string_view id) const;

  // Settings: the own file, then the game's file, then the built-in defaults.
  static int settingsGetI(std::string_view sec, std::string_view name);
  static float settingsGetF(std::string_view sec, std::string_view name);
  static std::string_view settingsGetS(std::string_view sec, std::string_view name);
  static bool settingsHasSection(std::string_view sec);
  static void settingsSetI(std::string_view sec, std::string_view name, int val);
  static void settingsSetF(std::string_view sec, std::string_view name, float val);
  static void settingsSetS(std::string_view sec, std::string_view name, std::string_view val);
  static void flushSettings();
  static float settingsSoundVolume();
  void setupSettings();

  Vantor::Signal<void()> toggleGi;
  Vantor::Signal<void()> toggleVsm;
  Vantor::Signal<void()> toggleRtsm;
  Vantor::Signal<void(std::string_view)> onStartGame;
  Vantor::Signal<void(std::string_view)> onLoadGame;
  Vantor::Signal<void(std::string_view, std::string_view)> onSaveGame;
  Vantor::Signal<void(Npc&, Npc&, AiOuputPipe*&)> onDialogPipe;
  Vantor::Signal<void(std::string_view, int, int, int, const VykFont&)> onPrintScreen;
  Vantor::Signal<void(std::string_view)> onPrint;
  Vantor::Signal<void(std::string_view)> onVideo;
  Vantor::Signal<void(const ChapterScreen::Show&)> onIntroChapter;
  Vantor::Signal<void(const DocumentMenu::Show&)> onShowDocument;
  Vantor::Signal<void()> onWorldLoaded;
  Vantor::Signal<void()> onStartLoading;
  Vantor::Signal<void()> onSessionExit;
  Vantor::Signal<void()> onSettingsChanged;
  Vantor::Signal<void()> onBenchmarkFinished;

  std::function<bool(const Npc*)> isNpcInDialogFn;

 private:
  static const IniFile* settingsLayer(std::string_view sec, std::string_view name);
  void readModIni(const CommandLine& cmd, std::vector<std::u16string>& vdfs);
  static std::vector<std::u16string> splitBlanks(std::u16string_view text);
  static void applyInvCatOrder(std::vector<ItmFlags>& order, std::string_view text);

  // Declaration order is destruction order, backwards.
  VersionInfo vinfo;
  Options opts;
  std::mt19937 randGen{5489u};
  uint16_t pauseSum = 0;

  bool devMode          = false;
  bool godMode          = false;
  bool desktop          = false;
  bool showFpsCounter   = false;
  bool showTime         = false;
  bool vobBox           = false;
  bool vobRays          = false;
  Benchmark isBenchmark = Benchmark::None;

  std::string wrldDef;
  std::string plDef;
  std::string gameDatDef;
  std::string ouDef;

  std::unique_ptr<IniFile> defaults;
  std::unique_ptr<IniFile> baseIniFile;
  std::unique_ptr<IniFile> iniFile;
  std::unique_ptr<IniFile> modFile;
  std::unique_ptr<IniFile> systemPackIniFile;

  Vantor::Texture2d loadTex;
  Vantor::Texture2d saveTex;
  std::atomic<int> loadProgress{0};
  std::thread loaderTh;
  std::atomic<LoadState> loadingFlag{Idle};
  std::unique_ptr<GameSession> game;
  std::unique_ptr<GameSession> pendingGame;

  std::unique_ptr<FightAi> fight;
  std::unique_ptr<CameraDefinitions> camDef;
  std::unique_ptr<SoundDefinitions> soundDef;
  std::unique_ptr<VisualFxDefinitions> vfxDef;
  std::unique_ptr<ParticlesDefinitions> particleDef;
  std::unique_ptr<MusicDefinitions> music;

  std::mutex syncSnd;
  SoundOutput sndDev;
  std::unordered_map<std::string, SoundFx> sndFxCache;
  std::unordered_map<std::string, SoundFx> sndWavCache;
  // Playing has a lock of its own: the loading thread's scripts play while the main thread does,
  // and it is never held together with syncSnd.
  std::mutex syncPlay;
  std::vector<Vantor::SoundEffect> sndStorage;
  SoundFxBuilder sndBuilder;

  std::vector<std::unique_ptr<DocumentMenu::Show>> documents;
  ChapterScreen::Show chapter;
  bool pendingChapter = false;
  std::vector<ItmFlags> inventoryOrder;

  // The common script externals; the machines hand them their arguments.
  static std::string concatstrings(std::string_view a, std::string_view b);
  static std::string inttostring(int v);
  static std::string floattostring(float v);
  static float inttofloat(int v);
  static int floattoint(float v);
  static bool hlp_strcmp(std::string_view a, std::string_view b);
  int hlp_random(int max);
  void introducechapter(std::string_view title, std::string_view subtitle, std::string_view img,
                        std::string_view sound, int time);
  bool playvideo(std::string_view name);
  bool playvideoex(std::string_view name, bool screenBlend, bool exitSession);
  bool printscreen(std::string_view msg, int posx, int posy, std::string_view font, int timesec);
  bool printdialog(int dialognr, std::string_view msg, int posx, int posy, std::string_view font,
                   int timesec);
  void print(std::string_view msg);
  void exitgame();
  void printdebug(std::string_view msg);
  void printdebugch(int ch, std::string_view msg);
  void printdebuginst(std::string_view msg);
  void printdebuginstch(int ch, std::string_view msg);
  static void notImplementedRoutine(std::string_view fn);

  const SoundFx* implLoadSoundFx(std::unordered_map<std::string, SoundFx>& cache, std::string_view name,
                                 bool wav);
  void playGlobal(Vantor::SoundEffect&& eff);
  void implStartLoading(LoadState state, SessionFactory&& factory);
  void runLoading(std::unique_ptr<GameSession> session, SessionFactory factory, LoadState state);

  // The document externals: handles are indexes into `documents`.
  int doc_create();
  int doc_createmap();
  void doc_setpage(int handle, int page, std::string_view img, int scale);
  void doc_setpages(int handle, int count);
  void doc_printline(int handle, int page, std::string_view text);
  void doc_printlines(int handle, int page, std::string_view text);
  void doc_setmargins(int handle, int page, int left, int top, int right, int bottom, int mul);
  void doc_setfont(int handle, int page, std::string_view font);
  void doc_setlevel(int handle, std::string_view level);
  void doc_setlevelcoords(int handle, int left, int top, int right, int bottom);
  void doc_show(int handle);

  static Morrak* instance;
};
