/*
 * Checks the game object's options, edition choice, settings, mod ini and running state. The
 * option, edition and default tests call static functions with ini text or hand-made GPU
 * properties, so they need no game object; the others make one over a temporary game folder.
 * Settings are looked up in the own file of the working directory, then in the game's file, then
 * in the defaults, and changes stay in memory until a flush. Files that are read at the start have
 * to be written before make or startAt.
 */
#include "gamegpu.h"
#include "morrakfixture.h"

#include "game/gamesession.h"
#include "morrak.h"

#include <game_kit/logcapture.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using gamegpu::GameGpu;
using Options = Morrak::Options;
using Props   = Morrak::Props;

// The game object reads and writes its own "Morrak.ini" in the working directory: each test runs in
// a fresh one.
class MorrakTest : public morrakfixture::MorrakFixture {
 protected:
  // A missing file gives an empty text, since the failed stream has nothing to copy; ask
  // ownIniExists to tell it from an empty file.
  std::string ownIni() const {
    std::ifstream f(cwd.path() / "Morrak.ini");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  bool ownIniExists() const { return std::filesystem::exists(cwd.path() / "Morrak.ini"); }
};

// Counts the emissions of a signal.
struct Counter {
  // The signal is bound to the counter by address, so the counter has to stay alive for as long as
  // the signal may fire.
  void hit() { ++n; }
  void chapter(const ChapterScreen::Show& s) { shown.push_back(s.title); }
  int n = 0;
  std::vector<std::string> shown;
};

// Whether a bad value falls back to the default or moves to the nearest limit depends on the key:
// VerticalFOV=0.5 gives the default 67.5, while InventoryCellSize=5 gives the limit 10.
TEST(MorrakOptions, SystemPackValuesAndTheirLimits) {
  struct Case {
    const char* ini;
    // A predicate instead of an expected value, because the cases look at different fields.
    std::function<bool(const Options&)> check;
  };
  const Case cases[] = {
      {"",
       [](auto& o) {
         // The values that stand when the ini has no keys. The health bar is a flag, while the
         // mana and swim bars hold a number that is kept from 0 to 2.
         return !o.hideFocus && o.cameraFov == 67.5f && o.fpsLimit == 0 && o.interfaceScale == 1.f &&
                o.inventoryCellSize == 70 && o.newChapterSize == Vantor::Size(800, 600) &&
                o.saveGameImageSize == Vantor::Size(0, 0) && o.showHealthBar && o.showManaBar == 1 &&
                o.showSwimBar == 1;
       }},
      {"[PARAMETERS]\nVerticalFOV=0.5", [](auto& o) { return o.cameraFov == 67.5f; }},
      {"[PARAMETERS]\nVerticalFOV=1", [](auto& o) { return o.cameraFov == 1.f; }},
      {"[PARAMETERS]\nVerticalFOV=90", [](auto& o) { return o.cameraFov == 90.f; }},
      {"[PARAMETERS]\nFPS_Limit=-10", [](auto& o) { return o.fpsLimit == 0; }},
      {"[PARAMETERS]\nFPS_Limit=60\nHideFocus=2", [](auto& o) { return o.fpsLimit == 60 && o.hideFocus; }},
      {"[INTERFACE]\nScale=0", [](auto& o) { return o.interfaceScale == 1.f; }},
      {"[INTERFACE]\nScale=-2", [](auto& o) { return o.interfaceScale == 1.f; }},
      {"[INTERFACE]\nScale=1.5", [](auto& o) { return o.interfaceScale == 1.5f; }},
      {"[INTERFACE]\nInventoryCellSize=5", [](auto& o) { return o.inventoryCellSize == 10; }},
      {"[INTERFACE]\nInventoryCellSize=90", [](auto& o) { return o.inventoryCellSize == 90; }},
      {"[INTERFACE]\nShowManaBar=7\nShowSwimBar=-3",
       [](auto& o) { return o.showManaBar == 2 && o.showSwimBar == 0; }},
      {"[INTERFACE]\nShowManaBar=-3\nShowSwimBar=7",
       [](auto& o) { return o.showManaBar == 0 && o.showSwimBar == 2; }},
      {"[INTERFACE]\nHideHealthBar=0", [](auto& o) { return o.showHealthBar; }},
      {"[INTERFACE]\nHideHealthBar=1", [](auto& o) { return !o.showHealthBar; }},
      {"[INTERFACE]\nNewChapterSizeX=1024\nSaveGameImageSizeY=300",
       [](auto& o) {
         // Each axis has its own key, and the one left out keeps its default: 1024 goes with 600,
         // and 300 with 0.
         return o.newChapterSize == Vantor::Size(1024, 600) && o.saveGameImageSize == Vantor::Size(0, 300);
       }},
  };
  for (auto& c : cases) {
    // Fresh options in each round, so that no value carries over from the case before.
    Options o;
    Morrak::readSystemPack(o, IniFile::fromText(c.ini));
    EXPECT_TRUE(c.check(o)) << c.ini;
  }
}

// Starts from default properties, so a case names just the features it grants and the gate has to
// refuse the rest.
Props gpu(std::function<void(Props&)> fill) {
  Props p;
  fill(p);
  return p;
}

void rayQuery(Props& p) {
  p.raytracing.rayQuery = true;
}
// Both stages are set because the gate wants the pair; the mesh stage alone is not enough.
void meshShading(Props& p) {
  p.meshlets.taskShader = p.meshlets.meshShader = true;
}
// 65000 is the lowest count that passes, for textures and for storage buffers. The cases below
// lower one of them to 64999 to show that each limit holds by itself.
void bindless(Props& p) {
  p.descriptors.nonUniformIndexing = true;
  p.descriptors.maxTexture = p.descriptors.maxStorage = 65000;
}
void vsm(Props& p) {
  p.compute.maxInvocations      = 1024;
  p.render.maxClipCullDistances = 4;
  p.render.maxViewportSize      = Vantor::Size(8192, 8192);
}
// Includes the bindless features because these shadow maps also depend on the bindless option:
// with -bl 0 they stay off on the same GPU.
void rtsm(Props& p) {
  bindless(p);
  p.compute.maxInvocations  = 512;
  p.compute.maxSharedMemory = 32768;
  // One bit for each format, at the position of the format's number. The 1 is widened to 64 bits
  // before the shift, since shifting a 32-bit value by 32 or more is undefined.
  p.setStorageFormats((uint64_t(1) << uint32_t(Vantor::TextureFormat::RG32U)) |
                      (uint64_t(1) << uint32_t(Vantor::TextureFormat::R11G11B10UF)));
}

using MorrakRender = GameGpu;

// An option comes on when the command line and the GPU both allow it. Without arguments, ray
// queries, mesh shading and bindless are asked for, while GI and virtual shadows need their
// switch.
TEST_F(MorrakRender, EachOptionNeedsItsSwitchAndTheGpuFeature) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Props props;
    std::function<bool(const Options&)> check;
  };
  const Case cases[] = {
      {"nothing on a bare GPU",
       {"-rt", "1", "-gi", "1", "-ms", "1", "-bl", "1", "-vsm", "1", "-rtsm", "1"},
       Props(),
       [](auto& o) {
         // The arguments of this case ask for the features, so a false value here comes from the
         // bare properties and not from a missing switch.
         return !o.doRayQuery && !o.doRtGi && !o.doMeshShading && !o.doBindless && !o.doVirtualShadow &&
                !o.doSoftwareShadow && !o.doSoftwareRT && o.aaPreset == 0 && o.swRenderingPreset == 0;
       }},
      {"ray queries by default", {}, gpu(rayQuery), [](auto& o) { return o.doRayQuery && !o.doRtGi; }},
      {"GI with ray queries", {"-gi", "1"}, gpu(rayQuery), [](auto& o) { return o.doRayQuery && o.doRtGi; }},
      {"GI needs the ray-query option",
       {"-rt", "0", "-gi", "1"},
       gpu(rayQuery),
       [](auto& o) { return !o.doRayQuery && !o.doRtGi; }},
      {"mesh shading needs both stages",
       {},
       gpu([](Props& p) { p.meshlets.meshShader = true; }),
       [](auto& o) { return !o.doMeshShading; }},
      {"mesh shading", {}, gpu(meshShading), [](auto& o) { return o.doMeshShading; }},
      {"mesh shading switched off", {"-ms", "0"}, gpu(meshShading), [](auto& o) { return !o.doMeshShading; }},
      {"bindless", {}, gpu(bindless), [](auto& o) { return o.doBindless; }},
      {"bindless needs 65000 textures",
       {},
       gpu([](Props& p) {
         // Filled completely first and then lowered by one, so that this limit alone can cause the
         // refusal.
         bindless(p);
         p.descriptors.maxTexture = 64999;
       }),
       [](auto& o) { return !o.doBindless; }},
      {"bindless needs 65000 buffers",
       {},
       gpu([](Props& p) {
         bindless(p);
         p.descriptors.maxStorage = 64999;
       }),
       [](auto& o) { return !o.doBindless; }},
      {"bindless needs non-uniform indexing",
       {},
       gpu([](Props& p) {
         bindless(p);
         p.descriptors.nonUniformIndexing = false;
       }),
       [](auto& o) { return !o.doBindless; }},
      {"virtual shadows off by default", {}, gpu(vsm), [](auto& o) { return !o.doVirtualShadow; }},
      {"virtual shadows", {"-vsm", "1"}, gpu(vsm), [](auto& o) { return o.doVirtualShadow; }},
      {"virtual shadows need the viewport",
       {"-vsm", "1"},
       gpu([](Props& p) {
         vsm(p);
         // One short in height only, which shows that the height is compared too.
         p.render.maxViewportSize = Vantor::Size(8192, 8191);
       }),
       [](auto& o) { return !o.doVirtualShadow; }},
      {"ray-traced shadow maps", {"-rtsm", "1"}, gpu(rtsm), [](auto& o) { return o.doSoftwareShadow; }},
      {"ray-traced shadow maps read the bindless option",
       {"-rtsm", "1", "-bl", "0"},
       gpu(rtsm),
       [](auto& o) { return !o.doBindless && !o.doSoftwareShadow; }},
      {"anti-aliasing preset", {"-aa", "2"}, Props(), [](auto& o) { return o.aaPreset == 1; }},
      {"anti-aliasing off", {"-aa", "0"}, Props(), [](auto& o) { return o.aaPreset == 0; }},
  };
  for (auto& c : cases) {
    // The -aa argument is not the preset itself: 2 gives preset 1, and 0 gives preset 0.
    start(c.args);
    Options o;
    // Gets the case's own properties and not those of the real device, so the outcome does not
    // depend on the machine running the test.
    Morrak::gateRenderOptions(o, *cmd, c.props);
    EXPECT_TRUE(c.check(o)) << c.what;
    res.reset();
  }
}

using MorrakVersion = GameGpu;

// Signs are counted for both editions and the higher count wins, with a tie going to edition 2.
// The Morrak/ root and OU.BIN are two signs for edition 1, OU.DAT and PATCHVERSION two for edition
// 2, so all four together make 2 against 2 and pick edition 2.
TEST_F(MorrakVersion, SignsOfEachEditionThenTheCommandLine) {
  const std::string ou = "_work/Data/Scripts/content/CUTSCENE/";
  struct Case {
    const char* what;
    // Chooses the name of the root folder, which is itself one of the signs.
    bool underMorrak;
    std::vector<std::string> files;
    std::string baseIni;
    std::vector<std::string> args;
    Morrak::VersionInfo expected;
  };
  // An override beats the count. With -q1 the patch of the ini is kept (3), -q2c gives patch 0 and
  // -q2 gives patch 5. The last case passes -q2 ahead of -q1 and still expects edition 1, so
  // "first" means the order of the checks, not of the arguments. In the key layout case
  // useMorrak1Controls counts though its value is 0.
  const Case cases[] = {
      {"nothing at all: a tie", false, {}, "", {}, {2, 0}},
      {"Morrak/ with OU.BIN", true, {ou + "OU.BIN"}, "", {}, {1, 0}},
      {"plus OU.DAT and PATCHVERSION: 2 against 2",
       true,
       {ou + "OU.BIN", ou + "OU.DAT"},
       "[GAME]\nPATCHVERSION=5\n",
       {},
       {2, 5}},
      {"key layout and controls count",
       true,
       {ou + "OU.BIN"},
       "[KEYSDEFAULT1]\nx=1\n[GAME]\nuseMorrak1Controls=0\n",
       {},
       {2, 0}},
      {"edition 1 forced, patch kept", false, {}, "[GAME]\nPATCHVERSION=3\n", {"-q1"}, {1, 3}},
      {"-q2c on edition 1", true, {ou + "OU.BIN"}, "", {"-q2c"}, {2, 0}},
      {"-q2 on edition 1", true, {ou + "OU.BIN"}, "", {"-q2"}, {2, 5}},
      {"the first override wins", false, {}, "", {"-q2", "-q1"}, {1, 0}},
  };
  for (auto& c : cases) {
    skarda_kit::HostFolder host;
    const std::string base = c.underMorrak ? "Morrak/" : "Game/";
    host.dir(base + "system").dir(base + "Data").dir(base + "_work/Data/Scripts/_compiled");
    // The content does not matter; the presence of the file is the sign.
    for (auto& f : c.files) host.file(base + f, "x");
    startAt(host.path().string() + "/" + base, c.args);
    const auto v = Morrak::detectVersion(*cmd, IniFile::fromText(c.baseIni));
    EXPECT_EQ(int(v.game), int(c.expected.game)) << c.what;
    EXPECT_EQ(v.patch, c.expected.patch) << c.what;
    res.reset();
  }
}

TEST_F(MorrakTest, RealGpuPropertiesGateTheOptions) {
  make();
  const Props& p   = dev->properties();
  const Options& o = Morrak::options();
  // The conditions are written out again from the real device. No switches are passed, so the
  // options that are on by default follow the GPU alone.
  EXPECT_EQ(o.doRayQuery, p.raytracing.rayQuery);
  EXPECT_EQ(o.doMeshShading, p.meshlets.taskShader && p.meshlets.meshShader);
  EXPECT_EQ(o.doBindless, p.descriptors.nonUniformIndexing && p.descriptors.maxTexture >= 65000 &&
                              p.descriptors.maxStorage >= 65000);
  if (p.type == Vantor::DeviceType::Cpu) {
    // Lavapipe, as the tests run: Mesa 22's has none of the three, Mesa 25's all, and the command
    // line asks for them by default.
    const bool all = p.raytracing.rayQuery && p.meshlets.meshShader && p.descriptors.nonUniformIndexing;
    EXPECT_EQ(o.doRayQuery, all);
    EXPECT_EQ(o.doMeshShading, all);
    EXPECT_EQ(o.doBindless, all);
  }
  // This default depends on the device type: 1 on a discrete GPU and 0 on others.
  EXPECT_EQ(Morrak::settingsGetI("ENGINE", "zCloudShadowScale"),
            p.type == Vantor::DeviceType::Discrete ? 1 : 0);
}

TEST(MorrakDefaults, EveryBuiltInValue) {
  IniFile d;
  Props cpu;
  // The device type decides zCloudShadowScale, which the table expects as 0; the discrete device
  // at the end has to give 1.
  cpu.type = Vantor::DeviceType::Cpu;
  Morrak::fillDefaults(d, cpu);
  struct Row {
    const char* sec;
    const char* key;
    const char* val;
  };
  const Row rows[] = {
      {"GAME", "enableMouse", "1"},
      {"GAME", "mouseSensitivity", "0.500000"},
      {"GAME", "invCatOrder", "COMBAT,POTION,FOOD,ARMOR,MAGIC,RUNE,DOCS,OTHER,NONE"},
      {"GAME", "invMaxColumns", "5"},
      {"GAME", "animatedWindows", "1"},
      {"GAME", "useMorrak1Controls", "1"},
      {"GAME", "highlightMeleeFocus", "0"},
      {"GAME", "useQuickSaveKeys", "1"},
      {"GAME", "subTitles", "1"},
      {"GAME", "subTitlesPlayer", "1"},
      {"GAME", "language", "-1"},
      {"GAME", "voice", "-1"},
      {"GAME", "scaleVideos", "1"},
      {"SKY_OUTDOOR", "zSunName", "unsun5.tga"},
      {"SKY_OUTDOOR", "zSunSize", "200"},
      {"SKY_OUTDOOR", "zSunAlpha", "230"},
      {"SKY_OUTDOOR", "zMoonName", "moon.tga"},
      {"SKY_OUTDOOR", "zMoonSize", "400"},
      {"SKY_OUTDOOR", "zMoonAlpha", "255"},
      {"RENDERER_D3D", "zFogRadial", "1"},
      {"ENGINE", "zEnvMappingEnabled", "1"},
      {"ENGINE", "zCloudShadowScale", "0"},
      {"INTERNAL", "vidResIndex", "0"},
      {"VIDEO", "zVidBrightness", "0.500000"},
      {"VIDEO", "zVidContrast", "0.500000"},
      {"VIDEO", "zVidGamma", "0.500000"},
      {"SOUND", "musicEnabled", "1"},
      {"SOUND", "musicVolume", "0.500000"},
      {"SOUND", "soundEnabled", "1"},
      {"SOUND", "soundVolume", "0.500000"},
      {"ENGINE", "zWindEnabled", "1"},
      {"ENGINE", "zWindCycleTime", "4"},
      {"ENGINE", "zWindCycleTimeVar", "6"},
      {"KEYS", "keyEnd", "0100"},
      {"KEYS", "keyHeal", "2300"},
      {"KEYS", "keyPotion", "1900"},
      {"KEYS", "keyLockTarget", "4f00"},
      {"KEYS", "keyParade", "cf000d02"},
      {"KEYS", "keyActionRight", "d100"},
      {"KEYS", "keyActionLeft", "d300"},
      {"KEYS", "keyUp", "c8001100"},
      {"KEYS", "keyDown", "d0001f00"},
      {"KEYS", "keyLeft", "cb001000"},
      {"KEYS", "keyRight", "cd001200"},
      {"KEYS", "keyStrafeLeft", "d3001e00"},
      {"KEYS", "keyStrafeRight", "d1002000"},
      {"KEYS", "keyAction", "1d000c02"},
      {"KEYS", "keySlow", "2a003600"},
      {"KEYS", "keySMove", "38009d00"},
      {"KEYS", "keyWeapon", "39000e02"},
      {"KEYS", "keySneak", "2d00"},
      {"KEYS", "keyLook", "13005200"},
      {"KEYS", "keyLookFP", "21005300"},
      {"KEYS", "keyInventory", "0f000e00"},
      {"KEYS", "keyShowStatus", "30002e00"},
      {"KEYS", "keyShowLog", "31002600"},
      {"KEYS", "keyShowMap", "3200"},
  };
  // Compared as text, because that is how the values are stored: a default of 0.5 has to read
  // "0.500000".
  for (auto& r : rows) EXPECT_EQ(d.getS(r.sec, r.key), r.val) << r.sec << "." << r.key;
  // The sections in the order they were first installed.
  std::string got;
  const std::string text = d.render();
  // Collects the bracketed section names. The distance between the brackets plus 1 takes in the
  // closing one, so "[GAME]" is 6 characters. It relies on no default value holding a '['.
  for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1))
    got += text.substr(at, text.find(']', at) - at + 1);
  // ENGINE gets more keys after SOUND, the zWind ones, yet appears once and at its first place.
  EXPECT_EQ(got, "[GAME][SKY_OUTDOOR][RENDERER_D3D][ENGINE][INTERNAL][VIDEO][SOUND][KEYS]");

  Props discrete;
  discrete.type = Vantor::DeviceType::Discrete;
  IniFile d2;
  Morrak::fillDefaults(d2, discrete);
  EXPECT_EQ(d2.getI("ENGINE", "zCloudShadowScale"), 1);
}

TEST_F(MorrakTest, SettingsLayersOwnFileThenGameFileThenDefaults) {
  folder.file("system/Morrak.ini",
              "[SOUND]\nsoundVolume=0.2\nmusicVolume=junk\n[GAME]\nlanguage=3\n[EMPTY]\n=5\n");
  // The unnamed stream is closed at the end of this statement, so the text is on disk before make
  // reads it.
  std::ofstream(cwd.path() / "Morrak.ini") << "[GAME]\nlanguage=notanumber\n[OWN]\nk=v\n";
  make();

  EXPECT_FLOAT_EQ(Morrak::settingsGetF("SOUND", "soundVolume"), 0.2f);
  // Lookups of a value ignore the letter case of section and key, unlike settingsHasSection, which
  // tells OWN from own below.
  EXPECT_FLOAT_EQ(Morrak::settingsGetF("sound", "SOUNDVOLUME"), 0.2f);
  // An unparsable value in a higher layer is that layer's answer.
  EXPECT_EQ(Morrak::settingsGetF("SOUND", "musicVolume"), 0.f);
  // The own file's "notanumber" reads as 0; neither the 3 in the game's file nor the default -1
  // steps in.
  EXPECT_EQ(Morrak::settingsGetI("GAME", "language"), 0);
  EXPECT_EQ(Morrak::settingsGetS("OWN", "k"), "v");
  // Neither file has the key, so the default 5 answers. The next key has no default either and
  // gives 0.
  EXPECT_EQ(Morrak::settingsGetI("GAME", "invMaxColumns"), 5);
  EXPECT_EQ(Morrak::settingsGetI("GAME", "usePotionKeys"), 0);
  EXPECT_EQ(Morrak::settingsGetS("GAME", "nothing"), "");
  // The line "=5" has no key name, so its value cannot be read back, though the section still
  // counts as present.
  EXPECT_EQ(Morrak::settingsGetI("EMPTY", ""), 0);
  EXPECT_EQ(Morrak::settingsGetS("EMPTY", ""), "");
  EXPECT_TRUE(Morrak::settingsHasSection("OWN"));
  EXPECT_TRUE(Morrak::settingsHasSection("EMPTY"));
  // KEYS exists in the defaults but in neither file, so a section is looked for in the files
  // alone.
  EXPECT_FALSE(Morrak::settingsHasSection("KEYS"));
  EXPECT_FALSE(Morrak::settingsHasSection("own"));
}

TEST_F(MorrakTest, NeitherFileGivesTheDefaults) {
  make();
  EXPECT_FLOAT_EQ(Morrak::settingsGetF("SOUND", "musicVolume"), 0.5f);
  EXPECT_EQ(Morrak::settingsGetI("GAME", "language"), -1);
  // Follows soundVolume, since soundEnabled is 1 by default.
  EXPECT_FLOAT_EQ(Morrak::settingsSoundVolume(), 0.5f);
  EXPECT_EQ(Morrak::settingsGetI("INTERNAL", "vidResIndex"), 0);
}

TEST_F(MorrakTest, SettersWriteTheOwnFileOnlyOnFlush) {
  folder.file("system/Morrak.ini", "[SOUND]\nsoundVolume=0.2\n");
  make();
  Counter c;
  // Bound after make, so the count covers just the changes made by this test.
  morrak->onSettingsChanged.bind(&c, &Counter::hit);
  // Nothing written yet, though vidResIndex was added at start.
  EXPECT_FALSE(ownIniExists());

  // The new value goes to the own layer, which is asked before the game's file, so 0.7 hides the
  // 0.2 there.
  Morrak::settingsSetF("SOUND", "soundVolume", 0.7f);
  EXPECT_EQ(c.n, 1);
  EXPECT_FLOAT_EQ(Morrak::settingsGetF("SOUND", "soundVolume"), 0.7f);
  EXPECT_FLOAT_EQ(Morrak::settingsSoundVolume(), 0.7f);
  // Switching the sound off makes settingsSoundVolume 0 but leaves soundVolume alone: the flushed
  // file still has 0.700000.
  Morrak::settingsSetI("SOUND", "soundEnabled", 0);
  EXPECT_EQ(c.n, 2);
  EXPECT_EQ(Morrak::settingsSoundVolume(), 0.f);
  Morrak::settingsSetS("GAME", "name", "x");
  // An empty key stores nothing, yet the signal fires all the same, so these two calls take the
  // count from 2 to 4.
  Morrak::settingsSetS("GAME", "", "ignored");
  EXPECT_EQ(c.n, 4);
  EXPECT_FALSE(ownIniExists());

  Morrak::flushSettings();
  const std::string text = ownIni();
  EXPECT_NE(text.find("soundVolume=0.700000"), std::string::npos) << text;
  EXPECT_NE(text.find("vidResIndex=0"), std::string::npos) << text;
  EXPECT_NE(text.find("soundEnabled=0"), std::string::npos) << text;
  EXPECT_EQ(text.find("ignored"), std::string::npos) << text;

  // Unchanged since: the next flush writes nothing.
  std::filesystem::remove(cwd.path() / "Morrak.ini");
  Morrak::flushSettings();
  EXPECT_FALSE(ownIniExists());
  // Destroying the game object does not save this change; whoever wants to keep settings has to
  // flush first.
  Morrak::settingsSetI("GAME", "x", 1);
  morrak.reset();
  EXPECT_FALSE(ownIniExists());
}

TEST_F(MorrakTest, InventoryOrderFromItsSettingAtOnce) {
  make();
  using V = std::vector<ItmFlags>;
  // COMBAT stands for three flags joined in one entry, and OTHER for ITM_CAT_LIGHT. The order is
  // that of the default string.
  EXPECT_EQ(Morrak::invCatOrder(),
            (V{ItmFlags(ITM_CAT_NF | ITM_CAT_FF | ITM_CAT_MUN), ITM_CAT_POTION, ITM_CAT_FOOD, ITM_CAT_ARMOR,
               ITM_CAT_MAGIC, ITM_CAT_RUNE, ITM_CAT_DOCS, ITM_CAT_LIGHT, ITM_CAT_NONE}));
  // Commas, blanks and tabs split the names. The empty part, the unknown BANANA and the second
  // food add nothing, which leaves FOOD and RUNE. NONE is not added when the setting leaves it
  // out.
  Morrak::settingsSetS("GAME", "invCatOrder", "FOOD RUNE,,BANANA\tfood");
  EXPECT_EQ(Morrak::invCatOrder(), (V{ITM_CAT_FOOD, ITM_CAT_RUNE}));
  Morrak::settingsSetS("GAME", "invCatOrder", "COMBAT");
  EXPECT_EQ(Morrak::invCatOrder(), (V{ItmFlags(ITM_CAT_NF | ITM_CAT_FF | ITM_CAT_MUN)}));
}

TEST_F(MorrakTest, ModIniReplacesTheNamesAndPicksTheArchives) {
  struct Case {
    const char* what;
    std::string ini;
    std::vector<std::string> args;
    std::string world, player, dat, ou;
    // Without a mod ini neither .mod archive comes in. With one, a missing VDF key admits both, a
    // list admits those it names, and an empty list admits none.
    std::vector<std::string> mods;  // archives that came in
  };
  // A mod ini beats -w even when it names no world: the default newworld.zen is used and not
  // OTHER.ZEN. WORLD keeps its last path part, while GAME keeps its folder and gets ".DAT" added
  // whatever it ends in, so MOD.DAT becomes MOD.DAT.DAT.
  const Case cases[] = {
      {"no mod ini", "", {"-w", "OTHER.ZEN"}, "OTHER.ZEN", "PC_HERO", "MORRAK.DAT", "OU", {}},
      {"names from the mod",
       "[SETTINGS]\nWORLD=NewWorld\\Sub\\MODWORLD.ZEN\nPLAYER=PC_MOD\n[FILES]\nGAME=Content\\MOD\n"
       "OUTPUTUNITS=MODOU\n",
       {"-w", "OTHER.ZEN"},
       "MODWORLD.ZEN",
       "PC_MOD",
       "Content\\MOD.DAT",
       "MODOU",
       {"A", "B"}},
      {"no world in the mod even with -w",
       "[FILES]\nGAME=MOD.DAT\n",
       {"-w", "OTHER.ZEN"},
       "newworld.zen",
       "PC_HERO",
       "MOD.DAT.DAT",
       "OU",
       {"A", "B"}},
      {"only the listed archives",
       "[FILES]\nVDF=  a.mod   \n",
       {},
       "newworld.zen",
       "PC_HERO",
       "MORRAK.DAT",
       "OU",
       {"A"}},
      {"an empty list keeps none", "[FILES]\nVDF=\n", {}, "newworld.zen", "PC_HERO", "MORRAK.DAT", "OU", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    game_kit::GameFolder f;
    // Each archive holds one text file under its own letter, so the hasFile checks below can tell
    // which archive was mounted.
    f.file("Data/a.mod",
           gamegpu::text(skarda_kit::VdfBuilder({skarda_kit::VdfItem::file("A.TXT", "a")}).build()));
    f.file("Data/b.mod",
           gamegpu::text(skarda_kit::VdfBuilder({skarda_kit::VdfItem::file("B.TXT", "b")}).build()));
    std::vector<std::string> args = c.args;
    if (!c.ini.empty()) {
      // The file lies in system/, but the argument gives its bare name.
      f.file("system/mod.ini", c.ini);
      args.push_back("-game:mod.ini");
    }
    startAt(f.root(), args);
    morrak = std::make_unique<Morrak>();
    EXPECT_EQ(morrak->defaultWorld(), c.world);
    EXPECT_EQ(morrak->defaultPlayer(), c.player);
    EXPECT_EQ(morrak->defaultGameDatFile(), c.dat);
    EXPECT_EQ(morrak->defaultOutputUnits(), c.ou);
    std::vector<std::string> mods;
    for (const char* m : {"A", "B"})
      if (Resources::hasFile(std::string(m) + ".TXT")) mods.push_back(m);
    EXPECT_EQ(mods, c.mods);
    // The game object goes before the resources, and both before f removes the folder they were
    // started on.
    morrak.reset();
    res.reset();
  }
}

TEST_F(MorrakTest, WorldDefaultFollowsTheEdition) {
  // The forced edition decides the default world; the cases without -q1 above get newworld.zen.
  make({"-q1"});
  EXPECT_EQ(morrak->defaultWorld(), "world.zen");
  EXPECT_EQ(morrak->version().game, 1);
}

TEST_F(MorrakTest, AccessorsAndLifetime) {
  EXPECT_EQ(Morrak::inst(), nullptr);
  make({"-save", "3", "-devmode", "-benchmark", "ci"});
  EXPECT_EQ(Morrak::inst(), morrak.get());
  EXPECT_EQ(morrak->defaultSave(), "save_slot_3.sav");
  EXPECT_EQ(morrak->menuMain(), "MENU_MAIN");
  EXPECT_TRUE(Morrak::isDevModeEnabled());
  EXPECT_TRUE(morrak->doFrate());
  EXPECT_TRUE(morrak->isBenchmarkMode());
  EXPECT_TRUE(morrak->isBenchmarkModeCi());
  morrak->setBenchmarkMode(Morrak::Benchmark::Normal);
  EXPECT_FALSE(morrak->isBenchmarkModeCi());
  morrak->setBenchmarkMode(Morrak::Benchmark::None);
  EXPECT_FALSE(morrak->isBenchmarkMode());

  // Pauses are counted: after two pushes one pop still leaves the game paused, so each pushPause
  // needs its own popPause.
  EXPECT_FALSE(morrak->isPause());
  morrak->pushPause();
  morrak->pushPause();
  morrak->popPause();
  EXPECT_TRUE(morrak->isPause());
  morrak->popPause();
  EXPECT_FALSE(morrak->isPause());

  EXPECT_FALSE(morrak->isInGame());
  EXPECT_FALSE(morrak->isInGameAndAlive());
  EXPECT_EQ(morrak->player(), nullptr);
  EXPECT_EQ(morrak->world(), nullptr);
  morrak->setGame(std::make_unique<GameSession>());
  EXPECT_TRUE(morrak->isInGame());
  // A session without a player is not a living game.
  EXPECT_FALSE(morrak->isInGameAndAlive());
  // The address is kept to show that clearGame hands back the very session that was set, and does
  // not destroy it.
  GameSession* s = morrak->gameSession();
  auto out       = morrak->clearGame();
  EXPECT_EQ(out.get(), s);
  EXPECT_FALSE(morrak->isInGame());

  EXPECT_EQ(morrak->getDocument(-1), nullptr);
  EXPECT_EQ(morrak->getDocument(0), nullptr);
  morrak->docs().push_back(std::make_unique<DocumentMenu::Show>());
  EXPECT_NE(morrak->getDocument(0), nullptr);
  EXPECT_EQ(morrak->getDocument(1), nullptr);
  // getDocument returns a reference, so an index outside the list needs a lasting object to refer
  // to. Indices above and below the range share one null pointer.
  EXPECT_EQ(&morrak->getDocument(1), &morrak->getDocument(-1));

  // The standard seed, never reseeded.
  std::mt19937 ref(5489u);
  // Comparing the first number also shows that nothing has drawn from the generator so far; one
  // draw at the start would shift the sequence.
  EXPECT_EQ(morrak->randGenerator()(), ref());

  // The static calls have to work without a game object: dev mode then reads as off, although
  // -devmode was given.
  morrak.reset();
  EXPECT_EQ(Morrak::inst(), nullptr);
  EXPECT_FALSE(Morrak::isDevModeEnabled());
}

TEST_F(MorrakTest, InterfaceScaleIsTheOptionOutsideTheMainWindow) {
  folder.file("system/SystemPack.ini", "[INTERFACE]\nScale=1.75\n");
  make();
  // With a null argument the scale of SystemPack.ini comes back unchanged.
  EXPECT_FLOAT_EQ(Morrak::interfaceScale(nullptr), 1.75f);
}

TEST_F(MorrakTest, PendingChapterWaitsForTheDialogueToClose) {
  make();
  Counter c;
  morrak->onIntroChapter.bind(&c, &Counter::chapter);
  morrak->tick(10);  // nothing pending: the dialogue function is not asked
  ChapterScreen::Show s;
  s.title = "Chapter 1";
  morrak->introChapter(s);
  // No dialogue function is set yet, and calling an empty std::function throws. This proves that a
  // pending chapter makes tick ask it. The chapter stays pending after the exception, as it is
  // shown further down without a second introChapter.
  EXPECT_THROW(morrak->tick(10), std::bad_function_call);

  bool inDialog           = true;
  // Holds the variable by reference, so changing inDialog below changes the answer for later
  // ticks.
  morrak->isNpcInDialogFn = [&inDialog](const Npc*) { return inDialog; };
  morrak->tick(10);
  EXPECT_TRUE(c.shown.empty());
  inDialog = false;
  // Two ticks but one title in the list: once shown, the chapter is no longer pending.
  morrak->tick(10);
  morrak->tick(10);
  EXPECT_EQ(c.shown, (std::vector<std::string>{"Chapter 1"}));
  EXPECT_FALSE(morrak->isInDialog());
}

}  // namespace
