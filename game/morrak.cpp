/*
 * Builds the global game object and answers questions about the running session. The constructor
 * works in a fixed order: system pack options, render options, settings files, game edition, mod
 * settings, archives, and finally default names for whatever is still empty. Most session
 * accessors simply forward to `game` and give null, false or an empty list while there is none.
 * Chapter screens are stored when a script asks for them and announced later from tick().
 */
#include "morrak.h"

#include "game/definitions/cameradefinitions.h"
#include "game/definitions/fightai.h"
#include "game/definitions/musicdefinitions.h"
#include "game/definitions/particlesdefinitions.h"
#include "game/definitions/sounddefinitions.h"
#include "game/definitions/visualfxdefinitions.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "graphics/shaders.h"
#include "mainwindow.h"
#include "resources.h"
#include "utils/fileutil.h"
#include "world/objects/npc.h"

#include <Vantor/graphics/device.h>
#include <Vantor/utility/textcodec.h>

#include <algorithm>

// Set at the start of the constructor and cleared at the start of the destructor; options() and
// isDevModeEnabled() can be called while it is null.
Morrak* Morrak::instance = nullptr;

Morrak::Morrak() {
  instance               = this;
  const CommandLine& cmd = CommandLine::inst();

  systemPackIniFile =
      std::make_unique<IniFile>(nestedPath({u"system", u"SystemPack.ini"}, Vantor::Dir::FT_File));
  // Fills `opts` before gateRenderOptions() adds the render part; the two write different fields.
  readSystemPack(opts, *systemPackIniFile);

  devMode        = cmd.isDevMode();
  showFpsCounter = cmd.isBenchmarkMode() != Benchmark::None;
  isBenchmark    = cmd.isBenchmarkMode();

  gateRenderOptions(opts, cmd, Resources::device().properties());

  wrldDef = std::string(cmd.worldDef());

  baseIniFile = std::make_unique<IniFile>(nestedPath({u"system", u"Morrak.ini"}, Vantor::Dir::FT_File));
  iniFile     = std::make_unique<IniFile>(u"Morrak.ini");
  // Only a missing entry is written, so a value the player already has is kept.
  if (!iniFile->has("INTERNAL", "vidResIndex")) iniFile->set("INTERNAL", "vidResIndex", 0);

  defaults = std::make_unique<IniFile>();
  fillDefaults(*defaults, Resources::device().properties());

  // Edition detection reads keys from the game's own ini, so that file has to be open by now.
  vinfo = detectVersion(cmd, *baseIniFile);

  std::vector<std::u16string> vdfs;
  readModIni(cmd, vdfs);
  // The filter is off only for a mod whose ini has no VDF entry under FILES; without a mod it
  // stays on.
  const bool filter = modFile == nullptr || modFile->has("FILES", "VDF");
  Resources::loadVdfs(vdfs, filter);
  Resources::mountWork(nestedPath({u"_work"}, Vantor::Dir::FT_Dir));

  // An empty name means that neither the command line nor a mod supplied one. The default world
  // depends on the edition, which is why detectVersion() runs earlier.
  if (wrldDef.empty()) wrldDef = vinfo.game == 2 ? "newworld.zen" : "world.zen";
  if (plDef.empty()) plDef = "PC_HERO";
  // A mod gives its script name without the extension, so "MYMOD" becomes "MYMOD.DAT"; the
  // built-in name already carries it.
  if (gameDatDef.empty())
    gameDatDef = "MORRAK.DAT";
  else
    gameDatDef += ".DAT";
  if (ouDef.empty()) ouDef = "OU";

  // The signal covers later changes; the direct call below applies the settings for the first
  // time.
  onSettingsChanged.bind(this, &Morrak::setupSettings);
  setupSettings();
}

Morrak::~Morrak() {
  instance = nullptr;
  // A run still going writes into members that are about to go.
  if (loaderTh.joinable()) loaderTh.join();
}

const Morrak::Options& Morrak::options() {
  static const Options defaults;
  return instance != nullptr ? instance->opts : defaults;
}

void Morrak::readSystemPack(Options& o, const IniFile& sp) {
  // Read for its place in the file's order; the counter starts with the benchmark request alone.
  (void)sp.getI("DEBUG", "Show_FPS_Counter");
  o.hideFocus = sp.getI("PARAMETERS", "HideFocus", 0) != 0;

  const float fov = sp.getF("PARAMETERS", "VerticalFOV", 0);
  // Anything below 1 degree, including the fallback 0 for a missing entry, selects 67.5.
  o.cameraFov     = fov < 1.f ? 67.5f : fov;
  o.fpsLimit      = std::max(0, sp.getI("PARAMETERS", "FPS_Limit", 0));

  const float scale     = sp.getF("INTERFACE", "Scale", 1);
  // Zero and negative scales fall back to 1, so interface sizes cannot collapse or flip.
  o.interfaceScale      = scale > 0 ? scale : 1.f;
  o.inventoryCellSize   = std::max(10, sp.getI("INTERFACE", "InventoryCellSize", o.inventoryCellSize));
  o.newChapterSize.w    = sp.getI("INTERFACE", "NewChapterSizeX", o.newChapterSize.w);
  o.newChapterSize.h    = sp.getI("INTERFACE", "NewChapterSizeY", o.newChapterSize.h);
  o.saveGameImageSize.w = sp.getI("INTERFACE", "SaveGameImageSizeX", o.saveGameImageSize.w);
  o.saveGameImageSize.h = sp.getI("INTERFACE", "SaveGameImageSizeY", o.saveGameImageSize.h);
  // The file's entry says "hide" while the option says "show", so the test is inverted.
  o.showHealthBar       = sp.getI("INTERFACE", "HideHealthBar", 0) == 0;
  // Clamping comes before the narrowing cast: -1 would otherwise wrap to 255 instead of becoming
  // 0.
  o.showManaBar         = uint8_t(std::clamp(sp.getI("INTERFACE", "ShowManaBar", 1), 0, 2));
  o.showSwimBar         = uint8_t(std::clamp(sp.getI("INTERFACE", "ShowSwimBar", 1), 0, 2));
}

// An option is switched on only if the command line asks for it and the GPU supports it. Later
// lines read results of earlier ones, so the order matters.
void Morrak::gateRenderOptions(Options& o, const CommandLine& cmd, const Props& gpu) {
  o.doRayQuery    = cmd.isRayQuery() && gpu.raytracing.rayQuery;
  // Depends on the ray query result from the line above, not on the bare request, so it stays off
  // on a GPU without ray queries.
  o.doRtGi        = cmd.isRtGi() && o.doRayQuery;
  o.doMeshShading = cmd.isMeshShading() && gpu.meshlets.taskShader && gpu.meshlets.meshShader;
  o.doBindless    = cmd.isBindless() && gpu.descriptors.nonUniformIndexing &&
                 gpu.descriptors.maxTexture >= 65000 && gpu.descriptors.maxStorage >= 65000;
  // The ray-traced shadow check reads the bindless option, so that one is settled first.
  o.doVirtualShadow  = cmd.isVirtualShadow() && Shaders::isVsmSupported(gpu);
  o.doSoftwareShadow = cmd.isSoftwareShadow() && Shaders::isRtsmSupported(gpu, o.doBindless);
  o.doSoftwareRT     = false;
  // Every non-zero preset is reduced to 1.
  o.aaPreset         = cmd.aaPreset() != 0 ? 1 : 0;
}

// Decides the edition by counting hints for each side. A root path containing "morrak/" plus
// OU.BIN gives q1 = 2; with KEYSDEFAULT1 as the only opposing hint q2 is 1, so the result is game
// 1. A tie, including no hints at all, gives game 2. The command line's force switches override
// the count.
Morrak::VersionInfo Morrak::detectVersion(const CommandLine& cmd, const IniFile& base) {
  const std::u16string root(cmd.rootPath());
  int q1 = 0, q2 = 0;
  // The slash is part of the match, so the name must end a folder name in the path; both spellings
  // together add one point at most.
  if (root.find(u"Morrak/") != std::u16string::npos || root.find(u"morrak/") != std::u16string::npos) ++q1;
  const auto cutscene = [&cmd](std::u16string_view file) {
    return FileUtil::exists(
        cmd.nestedPath({u"_work", u"Data", u"Scripts", u"content", u"CUTSCENE", file}, Vantor::Dir::FT_File));
  };
  if (cutscene(u"OU.BIN")) ++q1;
  if (cutscene(u"OU.DAT")) ++q2;
  if (base.has("KEYSDEFAULT1")) ++q2;
  if (base.has("GAME", "PATCHVERSION")) ++q2;
  if (base.has("GAME", "useMorrak1Controls")) ++q2;

  VersionInfo v;
  if (q2 < q1) {
    v.game = 1;
  } else {
    v.game  = 2;
    v.patch = base.getI("GAME", "PATCHVERSION", 0);
  }

  // The first force switch that is set wins. The two for game 2 also replace the detected patch
  // number, with 0 or 5.
  if (cmd.doForceQ1())
    v.game = 1;
  else if (cmd.doForceQ2())
    v = {2, 0};
  else if (cmd.doForceQ2NR())
    v = {2, 5};
  return v;
}

void Morrak::readModIni(const CommandLine& cmd, std::vector<std::u16string>& vdfs) {
  // Without a mod `modFile` stays null and the archive list empty, which the constructor relies on
  // when it chooses the filter.
  if (cmd.modPath().empty()) return;
  modFile = std::make_unique<IniFile>(cmd.modPath());

  std::string_view world = modFile->getS("SETTINGS", "WORLD");
  // Keeps only what follows the last backslash: "A\B.ZEN" becomes "B.ZEN".
  if (auto sep = world.rfind('\\'); sep != std::string_view::npos) world = world.substr(sep + 1);
  wrldDef    = std::string(world);
  plDef      = std::string(modFile->getS("SETTINGS", "PLAYER"));
  gameDatDef = std::string(modFile->getS("FILES", "GAME"));
  ouDef      = std::string(modFile->getS("FILES", "OUTPUTUNITS"));
  vdfs       = splitBlanks(Vantor::TextCodec::toUtf16(std::string(modFile->getS("FILES", "VDF"))));
}

// Splits at runs of spaces and tabs, so "a.vdf  b.vdf" gives two names and blank text gives none.
std::vector<std::u16string> Morrak::splitBlanks(std::u16string_view text) {
  std::vector<std::u16string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != u' ' && text[end] != u'\t') ++end;
    // After trailing blanks both positions stand at the end of the text; without this test an
    // empty name would be added.
    if (end > at) out.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

bool Morrak::isInGame() const {
  return game != nullptr;
}

bool Morrak::isInGameAndAlive() const {
  // player() already returns null without a session, so this is fine to ask before `game` is
  // tested.
  const Npc* pl = player();
  return game != nullptr && pl != nullptr && !pl->isDead();
}

World* Morrak::world() const {
  return game ? game->world() : nullptr;
}

WorldView* Morrak::worldView() const {
  return game ? game->view() : nullptr;
}

Npc* Morrak::player() const {
  return game ? game->player() : nullptr;
}

Camera* Morrak::camera() const {
  return game ? game->camera() : nullptr;
}

// Either the session or its script may be absent, so each step is checked before the next is
// taken.
QuestLog* Morrak::questLog() const {
  GameScript* gs = game ? game->script() : nullptr;
  return gs != nullptr ? &gs->questLog() : nullptr;
}

std::vector<DlgChoice> Morrak::updateDialog(const DlgChoice& dlg, Npc& player, Npc& npc) {
  return game ? game->updateDialog(dlg, player, npc) : std::vector<DlgChoice>();
}

bool Morrak::dialogExec(const DlgChoice& dlg, Npc& player, Npc& npc) {
  return game ? game->dialogExec(dlg, player, npc) : false;
}

void Morrak::setGame(std::unique_ptr<GameSession>&& g) {
  // The old session goes before the new one moves in: two worlds never live side by side.
  game = nullptr;
  game = std::move(g);
}

// Ownership passes to the caller and `game` is left null, so the accessors report no session
// afterwards.
std::unique_ptr<GameSession> Morrak::clearGame() {
  return std::move(game);
}

// Multiplies the configured scale by that of the main window: 1.5 with a window scale of 2 gives
// 3. A null widget, or one whose topmost owner is not the main window, gets the configured scale
// alone.
float Morrak::interfaceScale(const Vantor::Widget* w) {
  float s = options().interfaceScale;
  if (s <= 0) s = 1.f;
  // Widgets inside the main window follow the window system's scale of that window as well.
  const Vantor::Widget* root = w;
  while (root != nullptr && root->owner() != nullptr) root = root->owner();
  if (const auto* main = dynamic_cast<const MainWindow*>(root)) s *= main->uiScale();
  return s;
}

void Morrak::tick(uint64_t dt) {
  // The dialogue function is called here only while a chapter is waiting, and it must have been
  // set by then, since calling an empty std::function throws. Null asks about any dialogue rather
  // than one character's.
  if (pendingChapter && !isNpcInDialogFn(nullptr)) {
    onIntroChapter(chapter);
    pendingChapter = false;
  }
  if (game) game->tick(dt);
}

void Morrak::updateAnimation(uint64_t dt) {
  if (game) game->updateAnimation(dt);
}

// Holds a single request: a second one made before the announcement replaces the first.
void Morrak::introChapter(const ChapterScreen::Show& s) {
  chapter        = s;
  pendingChapter = true;
}

// The pipe is passed by reference so that a handler bound to the signal can fill in the caller's
// pointer.
void Morrak::openDialogPipe(Npc& player, Npc& npc, AiOuputPipe*& pipe) {
  onDialogPipe(player, npc, pipe);
}

std::string_view Morrak::defaultSave() const {
  return CommandLine::inst().defaultSave();
}

std::string_view Morrak::menuMain() const {
  // The session's game script picks the edition's menu once scripts are loaded.
  return "MENU_MAIN";
}

// Needs a live game object, and the reference is valid only as long as that object.
std::vector<ItmFlags>& Morrak::invCatOrder() {
  return instance->inventoryOrder;
}

// Negative and too large handles share one static empty pointer, so callers must test the result
// for null before using the document.
std::unique_ptr<DocumentMenu::Show>& Morrak::getDocument(int id) {
  if (id >= 0 && size_t(id) < documents.size()) return documents[size_t(id)];
  static std::unique_ptr<DocumentMenu::Show> empty;
  return empty;
}

std::u16string Morrak::nestedPath(std::initializer_list<std::u16string_view> segments,
                                  Vantor::Dir::FileType type) {
  return CommandLine::inst().nestedPath(segments, type);
}

bool Morrak::isDevModeEnabled() {
  return instance != nullptr && instance->devMode;
}

void Morrak::setDevModeEnabled(bool e) {
  // Unlike the getter above, this needs an existing game object.
  instance->devMode = e;
}
