// The settings of the global game object: three ini layers read in turn, written to the own file.
#include "morrak.h"

#include "game/gamesession.h"

#include <string>

namespace {

// Pairs a word of the invCatOrder setting with an item category mask; one word may cover several
// flags.
struct CatWord {
  std::string_view word;
  uint32_t flags;
};

// Spelling must match exactly, capitals included. COMBAT joins three flags in one entry, so they
// share a single place in the inventory order.
constexpr CatWord kCatWords[] = {
    {"COMBAT", ITM_CAT_NF | ITM_CAT_FF | ITM_CAT_MUN},
    {"POTION", ITM_CAT_POTION},
    {"FOOD", ITM_CAT_FOOD},
    {"ARMOR", ITM_CAT_ARMOR},
    {"MAGIC", ITM_CAT_MAGIC},
    {"RUNE", ITM_CAT_RUNE},
    {"DOCS", ITM_CAT_DOCS},
    {"OTHER", ITM_CAT_LIGHT},
    {"NONE", ITM_CAT_NONE},
};

}  // namespace

// Fills the lowest layer, which settingsLayer asks last: a value set here counts only while
// neither ini file has the key. A key missing here as well reads as 0 or empty text, so a setting
// with another normal value needs its row.
void Morrak::fillDefaults(IniFile& d, const Props& gpu) {
  d.set("GAME", "enableMouse", 1);
  d.set("GAME", "mouseSensitivity", 0.5f);
  // Use only words from kCatWords here, since applyInvCatOrder drops the others without a message.
  d.set("GAME", "invCatOrder", std::string_view("COMBAT,POTION,FOOD,ARMOR,MAGIC,RUNE,DOCS,OTHER,NONE"));
  d.set("GAME", "invMaxColumns", 5);
  d.set("GAME", "animatedWindows", 1);
  d.set("GAME", "useMorrak1Controls", 1);
  d.set("GAME", "highlightMeleeFocus", 0);
  d.set("GAME", "useQuickSaveKeys", 1);
  d.set("GAME", "subTitles", 1);
  d.set("GAME", "subTitlesPlayer", 1);
  d.set("GAME", "language", int(ScriptLang::NONE));
  d.set("GAME", "voice", -1);
  d.set("GAME", "scaleVideos", 1);

  d.set("SKY_OUTDOOR", "zSunName", std::string_view("unsun5.tga"));
  d.set("SKY_OUTDOOR", "zSunSize", 200);
  d.set("SKY_OUTDOOR", "zSunAlpha", 230);
  d.set("SKY_OUTDOOR", "zMoonName", std::string_view("moon.tga"));
  d.set("SKY_OUTDOOR", "zMoonSize", 400);
  d.set("SKY_OUTDOOR", "zMoonAlpha", 255);

  d.set("RENDERER_D3D", "zFogRadial", 1);

  d.set("ENGINE", "zEnvMappingEnabled", 1);
  // Cloud shadows cost too much on anything but a discrete GPU.
  d.set("ENGINE", "zCloudShadowScale", gpu.type == Vantor::DeviceType::Discrete ? 1 : 0);

  d.set("INTERNAL", "vidResIndex", 0);

  d.set("VIDEO", "zVidBrightness", 0.5f);
  d.set("VIDEO", "zVidContrast", 0.5f);
  d.set("VIDEO", "zVidGamma", 0.5f);

  d.set("SOUND", "musicEnabled", 1);
  d.set("SOUND", "musicVolume", 0.5f);
  d.set("SOUND", "soundEnabled", 1);
  d.set("SOUND", "soundVolume", 0.5f);

  d.set("ENGINE", "zWindEnabled", 1);
  d.set("ENGINE", "zWindCycleTime", 4);
  d.set("ENGINE", "zWindCycleTimeVar", 6);

  static constexpr std::pair<std::string_view, std::string_view> keys[] = {
      {"keyEnd", "0100"},
      {"keyHeal", "2300"},
      {"keyPotion", "1900"},
      {"keyLockTarget", "4f00"},
      {"keyParade", "cf000d02"},
      {"keyActionRight", "d100"},
      {"keyActionLeft", "d300"},
      {"keyUp", "c8001100"},
      {"keyDown", "d0001f00"},
      {"keyLeft", "cb001000"},
      {"keyRight", "cd001200"},
      {"keyStrafeLeft", "d3001e00"},
      {"keyStrafeRight", "d1002000"},
      {"keyAction", "1d000c02"},
      {"keySlow", "2a003600"},
      {"keySMove", "38009d00"},
      {"keyWeapon", "39000e02"},
      {"keySneak", "2d00"},
      {"keyLook", "13005200"},
      {"keyLookFP", "21005300"},
      {"keyInventory", "0f000e00"},
      {"keyShowStatus", "30002e00"},
      {"keyShowLog", "31002600"},
      {"keyShowMap", "3200"},
  };
  // Bindings are stored as text, leading zeros included, so they should be read back with
  // settingsGetS.
  for (auto& [k, v] : keys) d.set("KEYS", k, v);
}

// Returns the topmost layer that has the key: the own file, then the base file, then the defaults.
// Presence decides, not the value, so a soundVolume of 0 in the own file hides the default 0.5.
const IniFile* Morrak::settingsLayer(std::string_view sec, std::string_view name) {
  if (name.empty() || instance == nullptr) return nullptr;
  for (const IniFile* f : {instance->iniFile.get(), instance->baseIniFile.get(), instance->defaults.get()})
    if (f != nullptr && f->has(sec, name)) return f;
  return nullptr;
}

// A result of 0 can be a stored zero or a key found in no layer; the float and text getters blur
// the two cases in the same way.
int Morrak::settingsGetI(std::string_view sec, std::string_view name) {
  const IniFile* f = settingsLayer(sec, name);
  return f != nullptr ? f->getI(sec, name) : 0;
}

float Morrak::settingsGetF(std::string_view sec, std::string_view name) {
  const IniFile* f = settingsLayer(sec, name);
  return f != nullptr ? f->getF(sec, name) : 0.f;
}

std::string_view Morrak::settingsGetS(std::string_view sec, std::string_view name) {
  const IniFile* f = settingsLayer(sec, name);
  return f != nullptr ? f->getS(sec, name) : std::string_view();
}

// Looks at the two ini files only, so a section known just from the defaults counts as absent.
bool Morrak::settingsHasSection(std::string_view sec) {
  return instance->iniFile->has(sec) || instance->baseIniFile->has(sec);
}

// Writes to the top layer, so the new value hides those below it. The notification follows the
// write, so that whoever reacts to it reads the new value.
void Morrak::settingsSetI(std::string_view sec, std::string_view name, int val) {
  instance->iniFile->set(sec, name, val);
  instance->onSettingsChanged();
}

void Morrak::settingsSetF(std::string_view sec, std::string_view name, float val) {
  instance->iniFile->set(sec, name, val);
  instance->onSettingsChanged();
}

void Morrak::settingsSetS(std::string_view sec, std::string_view name, std::string_view val) {
  instance->iniFile->set(sec, name, val);
  instance->onSettingsChanged();
}

// Only the own file is flushed; the base file and the defaults are just read after setup.
void Morrak::flushSettings() {
  instance->iniFile->flush();
}

// The switch takes precedence: with soundEnabled at 0 the result is 0, while the stored volume
// stays intact for switching back on.
float Morrak::settingsSoundVolume() {
  if (settingsGetI("SOUND", "soundEnabled") == 0) return 0;
  return settingsGetF("SOUND", "soundVolume");
}

// Brings the session, the sound device and the inventory order in line with the current settings.
// The session is skipped when there is none, as during a load; the rest still applies.
void Morrak::setupSettings() {
  if (game) game->setupSettings();
  sndDev.setGlobalVolume(settingsSoundVolume());
  applyInvCatOrder(inventoryOrder, settingsGetS("GAME", "invCatOrder"));
}

// Rebuilds the order from scratch, keeping the sequence of the text. Unknown words vanish and
// repeated ones are added again. Empty text leaves the list empty.
void Morrak::applyInvCatOrder(std::vector<ItmFlags>& order, std::string_view text) {
  order.clear();
  size_t at = 0;
  // Equality is allowed because at can stand just past a trailing separator, where substr still
  // gives an empty word. For `RUNE, DOCS` the words start at 0, 5 and 6: RUNE, an empty one
  // between comma and space, and DOCS. Then at becomes 11, past the size of 10, and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find_first_of(", \t", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    for (auto& w : kCatWords)
      if (!word.empty() && word == w.word) order.push_back(ItmFlags(w.flags));
    at = end + 1;
  }
}
