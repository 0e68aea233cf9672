#include "demoinstallation.h"

#include "demoassets.h"
#include "demoscripts.h"
#include "demovideo.h"
#include "demoworld.h"

#include <game_kit/dx8/fixturetheme.h>
#include <game_kit/world/lightpresets.h>
#include <skarda_kit/script_builder.h>
#include <skarda_kit/vdf_builder.h>

#include <algorithm>

namespace demo {
namespace {

// The settings start-up reads, each away from its default so that reading it shows.
const char* const kMorrakIni =
    "; Settings of the Brisveldan demo installation.\r\n"
    "[GAME]\r\n"
    "PATCHVERSION=5\r\n"
    "useMorrak1Controls=0\r\n"
    "subTitles=0\r\n"
    "invMaxColumns=7\r\n"
    "mouseSensitivity=0.75\r\n"
    "\r\n"
    "[SOUND]\r\n"
    "musicVolume=0.3\r\n"
    "soundVolume=0.7\r\n"
    "\r\n"
    "[VIDEO]\r\n"
    "zVidBrightness=0.6\r\n"
    "\r\n"
    "[ENGINE]\r\n"
    "zWindEnabled=0\r\n"
    // Off by default on a software GPU: the screen-space occlusion pass then darkens the corners of
    // the room in every frame of the run, on top of the sun's cascades.
    "zCloudShadowScale=1\r\n"
    "\r\n"
    "[KEYSDEFAULT1]\r\n"
    "keyUp=c8001100\r\n"
    "keyDown=d0001f00\r\n";

const char* const kSystemPackIni =
    "[DEBUG]\r\n"
    "Show_FPS_Counter=1\r\n"
    "[PARAMETERS]\r\n"
    "HideFocus=1\r\n"
    "VerticalFOV=70\r\n"
    "FPS_Limit=60\r\n"
    "[INTERFACE]\r\n"
    "Scale=1.25\r\n"
    "InventoryCellSize=64\r\n"
    "NewChapterSizeX=640\r\n"
    "NewChapterSizeY=480\r\n"
    "SaveGameImageSizeX=320\r\n"
    "SaveGameImageSizeY=240\r\n"
    "ShowManaBar=2\r\n"
    "ShowSwimBar=0\r\n";

// Inserts a file at its '/'-separated path into an archive's tree.
void place(std::vector<skarda_kit::VdfItem>& level, const std::string& path,
           const std::vector<std::byte>& data) {
  const size_t sep = path.find('/');
  if (sep == std::string::npos) {
    skarda_kit::VdfItem file;
    file.name = path;
    file.data = data;
    level.push_back(std::move(file));
    return;
  }
  const std::string dir = path.substr(0, sep);
  auto it               = std::find_if(level.begin(), level.end(),
                                       [&dir](const skarda_kit::VdfItem& i) { return i.directory && i.name == dir; });
  if (it == level.end()) {
    level.push_back(skarda_kit::VdfItem::dir(dir, {}));
    it = level.end() - 1;
  }
  place(it->children, path.substr(sep + 1), data);
}

std::vector<std::byte> archive(const Files& files, const std::string& comment, int month) {
  std::vector<skarda_kit::VdfItem> root;
  for (const auto& [path, data] : files) place(root, path, data);
  return skarda_kit::VdfBuilder(std::move(root)).comment(comment).date(2026, month, 1, 12).build();
}

void merge(Files& into, const Files& from) {
  into.insert(from.begin(), from.end());
}

}  // namespace

Files installation() {
  Files out;
  out["system/Morrak.ini"]     = bytesOf(kMorrakIni);
  out["system/SystemPack.ini"] = bytesOf(kSystemPackIni);

  const std::vector<std::byte> music     = musicScriptFile(kPatchedTheme);
  const std::vector<std::byte> scripts[] = {
      gameScriptFile(), menuScriptFile(),       fightScriptFile(),    cameraScriptFile(),
      sfxScriptFile(),  particleFxScriptFile(), visualFxScriptFile(), musicScriptFile(kFolderTheme)};
  for (size_t i = 0; i < std::size(kScriptFiles); ++i)
    out[std::string(kCompiledScripts) + kScriptFiles[i]] = scripts[i];

  Files base;
  base["_WORK/DATA/WORLDS/" + std::string(kWorld)] = worldFile();
  base["_WORK/DATA/SCRIPTS/CONTENT/CUTSCENE/OU.BIN"] = dialogueLibrary();
  // The light presets the world's light group reads once a world is shown.
  base["_WORK/DATA/PRESETS/LIGHTPRESETS.ZEN"] =
      WorldKit::lightPresetsArchive(WorldKit::samplePresets(), skarda_kit::ArchiveEncoding::BINSAFE);
  merge(base, textures());
  merge(base, fonts());
  merge(base, heroModel());
  merge(base, sounds());
  merge(base, swordMesh());
  merge(base, chestModel());
  // The copies the patch replaces: a music script cut short and the wall in another colour.
  const std::string scriptDir   = "_WORK/DATA/SCRIPTS/_COMPILED/";
  base[scriptDir + "MUSIC.DAT"] = skarda_kit::truncated(musicScriptFile("DEMO_OLD.SGT"), 40);
  base["_WORK/DATA/TEXTURES/_COMPILED/DEMO_WALL-C.TEX"] = checkerTexture(32, 32, 16, 0xFF00FF, 0x00FF00);

  Files patch;
  patch[scriptDir + "MUSIC.DAT"] = music;
  patch["_WORK/DATA/TEXTURES/_COMPILED/DEMO_WALL-C.TEX"] =
      textures().at("_WORK/DATA/TEXTURES/_COMPILED/DEMO_WALL-C.TEX");

  // The theme the patched music script names, which the main menu plays: its segment, style and
  // instrument collection.
  const game_kit::FixtureTheme theme = game_kit::fixtureTheme({{0, 600, 69}, {4, 600, 76}, {8, 600, 64}});
  const auto bytes = [](const std::vector<uint8_t>& b) {
    std::vector<std::byte> r(b.size());
    std::transform(b.begin(), b.end(), r.begin(), [](uint8_t v) { return std::byte(v); });
    return r;
  };
  // The music player reads the game's music folders on disk, as the installed game keeps them.
  const std::string musicDir                                    = "_work/Data/Music/";
  out[musicDir + kPatchedTheme]                                 = bytes(theme.segment);
  out[musicDir + game_kit::FixtureTheme::kStyle]                = bytes(theme.style);
  out[musicDir + game_kit::FixtureTheme::kCollection]           = bytes(theme.collection);

  // Videos are played from the installation's video folder on disk, as the game keeps them.
  merge(out, videos());

  out[kBaseArchive]  = archive(base, "Brisveldan demo: world, textures, fonts, hero, sounds", 1);
  out[kPatchArchive] = archive(patch, "Brisveldan demo: patch", 3);
  return out;
}

}  // namespace demo
