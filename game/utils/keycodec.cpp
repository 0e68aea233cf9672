/*
 * Translates between input events, numeric key codes and the hexadecimal text of the KEYS
 * settings. setupSettings() fills the binding members from the settings; tr() and mapping() turn
 * an event into a code with keyToCode() and look it up in those members, mostly through implTr().
 * set(), clear() and the default layouts work the other way: they write settings text, and the
 * members follow once setupSettings() runs again, through the onSettingsChanged signal or a direct
 * call. The value 0 means "no code" throughout.
 */
#include "keycodec.h"

#include "morrak.h"

#include <utility>

using Ev   = Vantor::Event;
using Text = string_frm<64>;

namespace {

// The setting names of the bindings, in the order of the codec's members.
constexpr const char* kNames[] = {
    "keyEnd",         "keyHeal",   "keyPotion",    "keyLockTarget", "keyParade",  "keyActionRight",
    "keyActionLeft",  "keyUp",     "keyDown",      "keyLeft",       "keyRight",   "keyStrafeLeft",
    "keyStrafeRight", "keyAction", "keySlow",      "keySMove",      "keyWeapon",  "keySneak",
    "keyLook",        "keyLookFP", "keyInventory", "keyShowStatus", "keyShowLog", "keyShowMap",
};

// Gives 0 to 15 for a digit of either case and -1 for other characters, so callers test for a
// negative result.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four digits from `begin`, or nothing when one is no hexadecimal digit.
bool hex4(std::string_view v, size_t begin, int32_t& out) {
  int32_t r = 0;
  for (size_t i = begin; i < begin + 4; ++i) {
    // A position past the end counts as a bad digit, so a short text fails instead of being read
    // beyond its end.
    const int d = i < v.size() ? hexDigit(v[i]) : -1;
    if (d < 0) return false;
    r = r * 16 + d;
  }
  // Written only when all four digits were good: on failure the caller's value stays as it was.
  out = r;
  return true;
}

}  // namespace

// Looked up both ways, by key in keyToCode() and by code in keyToStr(), with the first match
// taken, so keys and codes must both stay unique. The two command keys differ only in the last
// digit, so a code has to be compared whole. A key without a row, such as K_F8, has the code 0.
const KeyCodec::K_Key KeyCodec::keys[] = {
    {Ev::K_A, 0x1E00},        {Ev::K_B, 0x3000},        {Ev::K_C, 0x2E00},      {Ev::K_D, 0x2000},
    {Ev::K_E, 0x1200},        {Ev::K_F, 0x2100},        {Ev::K_G, 0x2200},      {Ev::K_H, 0x2300},
    {Ev::K_I, 0x1700},        {Ev::K_J, 0x2400},        {Ev::K_K, 0x2500},      {Ev::K_L, 0x2600},
    {Ev::K_M, 0x3200},        {Ev::K_N, 0x3100},        {Ev::K_O, 0x1800},      {Ev::K_P, 0x1900},
    {Ev::K_Q, 0x1000},        {Ev::K_R, 0x1300},        {Ev::K_S, 0x1F00},      {Ev::K_T, 0x1400},
    {Ev::K_U, 0x1600},        {Ev::K_V, 0x2F00},        {Ev::K_W, 0x1100},      {Ev::K_X, 0x2D00},
    {Ev::K_Y, 0x1500},        {Ev::K_Z, 0x2C00},        {Ev::K_0, 0x8100},      {Ev::K_1, 0x7800},
    {Ev::K_2, 0x7900},        {Ev::K_3, 0x7A00},        {Ev::K_4, 0x7B00},      {Ev::K_5, 0x7C00},
    {Ev::K_6, 0x7D00},        {Ev::K_7, 0x7E00},        {Ev::K_8, 0x7F00},      {Ev::K_9, 0x8000},
    {Ev::K_Up, 0xC800},       {Ev::K_Down, 0xD000},     {Ev::K_Left, 0xCB00},   {Ev::K_Right, 0xCD00},
    {Ev::K_Back, 0x0E00},     {Ev::K_Tab, 0x0F00},      {Ev::K_Delete, 0xD300}, {Ev::K_Space, 0x3900},
    {Ev::K_CapsLock, 0x3A00}, {Ev::K_LControl, 0x1D00}, {Ev::K_LShift, 0x2A00}, {Ev::K_LAlt, 0x3800},
    {Ev::K_LCommand, 0x4800}, {Ev::K_RControl, 0x9D00}, {Ev::K_RShift, 0x3600}, {Ev::K_RAlt, 0xB800},
    {Ev::K_RCommand, 0x4801},
};

// These codes end in 02, which no keyboard code does. Keys and buttons can therefore share one
// setting, and keyToStr() can search both tables without a clash.
const KeyCodec::M_Key KeyCodec::mkeys[] = {
    {Ev::ButtonLeft, 0x0C02},    {Ev::ButtonMid, 0x0E02},  {Ev::ButtonRight, 0x0D02},
    {Ev::ButtonForward, 0x1002}, {Ev::ButtonBack, 0x0F02},
};

KeyCodec::KeyCodec()
    : allKeys{&keyEnd,         &keyHeal,   &keyPotion,    &keyLockTarget, &keyParade,  &keyActionRight,
              &keyActionLeft,  &keyUp,     &keyDown,      &keyLeft,       &keyRight,   &keyStrafeLeft,
              &keyStrafeRight, &keyAction, &keySlow,      &keySMove,      &keyWeapon,  &keySneak,
              &keyLook,        &keyLookFP, &keyInventory, &keyShowStatus, &keyShowLog, &keyShowMap} {
  // Only the number of names is checked, not their order: two swapped entries would compile and
  // load each setting into the other's binding.
  static_assert(std::size(kNames) == 24);
  static_assert(std::size(keys) == 53);
  Morrak::inst()->onSettingsChanged.bind(this, &KeyCodec::setupSettings);
  setupSettings();
}

KeyCodec::~KeyCodec() {
  // The signal refers to this object, so the link has to go with it; without an instance there is
  // nothing to unbind from.
  if (Morrak* m = Morrak::inst()) m->onSettingsChanged.ubind(this, &KeyCodec::setupSettings);
}

// Name i belongs to member i of allKeys. Each pair is replaced whole, so no old code survives a
// change of its setting.
void KeyCodec::setupSettings() {
  for (size_t i = 0; i < allKeys.size(); ++i) *allKeys[i] = setup(kNames[i]);
}

KeyCodec::KeyPair KeyCodec::setup(const char* name) {
  KeyPair p = parse(Morrak::settingsGetS("KEYS", name));
  // Only the pointer is kept, so the name must outlive the pair; the entries of kNames last for
  // the whole run.
  p.key     = name;
  return p;
}

// Characters 0 to 3 are the primary code and 4 to 7 the secondary: "c800c700" gives 0xC800 and
// 0xC700. With four to seven characters only the primary is read, and what follows the eighth is
// ignored.
KeyCodec::KeyPair KeyCodec::parse(std::string_view value) {
  KeyPair p;
  if (value.size() < 4) return p;
  p.k[0] = fetch(value, 0, 4);
  if (value.size() >= 8) p.k[1] = fetch(value, 4, 8);
  return p;
}

// A bad range or a bad digit gives 0, the value of an empty slot, so damaged text unbinds that
// slot and leaves the other alone. The digits "1e00" run through 0x1, 0x1E and 0x1E0 to 0x1E00.
int32_t KeyCodec::fetch(std::string_view value, size_t begin, size_t end) {
  if (begin > end || end > value.size()) return 0;
  // At most eight digits: a wider number does not fit a code.
  if (end - begin > 8) return 0;
  // Unsigned, since eight digits can reach the top bit, where signed arithmetic would overflow.
  uint32_t r = 0;
  for (size_t i = begin; i < end; ++i) {
    const int d = hexDigit(value[i]);
    if (d < 0) return 0;
    r = r * 16 + uint32_t(d);
  }
  return int32_t(r);
}

// The order sets the priority: Escape, then the player's bindings, then the fixed keys. A player
// who binds K to a listed action therefore gets that action and not K_K.
KeyCodec::Action KeyCodec::tr(const Vantor::KeyEvent& e) const {
  const int32_t code = keyToCode(e.key);
  // Compared by key, as the table has no row for it and its code is 0.
  if (e.key == Ev::K_ESCAPE) return Escape;
  // A key of keyEnd skips the bindings but can still reach the fixed keys below.
  if (!isKeyEnd(code)) {
    const Action a = implTr(code).action;
    if (a != Idle) return a;
  }
  switch (e.key) {
    case Ev::K_O:
      return K_O;
    case Ev::K_F8:
      return K_F8;
    case Ev::K_K:
      return K_K;
    case Ev::K_0:
      return WeaponMage10;
    default:
      break;
  }
  // Relies on K_1 to K_9 and the weapon actions both being consecutive: K_1 gives WeaponMele, K_3
  // adds 2 and gives WeaponMage3. K_0 lies outside that run and has its own case above.
  if (e.key >= Ev::K_1 && e.key <= Ev::K_9) return Action(WeaponMele + (e.key - Ev::K_1));
  return Idle;
}

// Buttons have no fixed actions: one that is unbound or not in mkeys gives Idle.
KeyCodec::Action KeyCodec::tr(const Vantor::MouseEvent& e) const {
  const int32_t code = keyToCode(e.button);
  if (isKeyEnd(code)) return Idle;
  return implTr(code).action;
}

// Tells which slot of a binding the key sits in. A key whose code is in no binding also gives
// Primary, so the result means something only together with the action from tr().
KeyCodec::Mapping KeyCodec::mapping(const Vantor::KeyEvent& e) const {
  const int32_t code = keyToCode(e.key);
  if (code == keyEnd.k[0]) return Primary;
  if (code == keyEnd.k[1]) return Secondary;
  return implTr(code).mapping;
}

KeyCodec::Mapping KeyCodec::mapping(const Vantor::MouseEvent& e) const {
  const int32_t code = keyToCode(e.button);
  if (code == keyEnd.k[0]) return Primary;
  if (code == keyEnd.k[1]) return Secondary;
  return implTr(code).mapping;
}

KeyCodec::ActionMapping KeyCodec::implTr(int32_t code) const {
  if (code == keyEnd.k[0]) return {Idle, Primary};
  if (code == keyEnd.k[1]) return {Idle, Secondary};
  // 0 is an unbound slot as well as a key without a code: it must never match a binding.
  if (code == 0) return {Idle, Primary};

  // The first row that holds the code wins, so the order decides when two bindings share one: a
  // code in both keyUp and keyDown gives Forward.
  const std::pair<const KeyPair*, Action> order[] = {
      {&keyUp, Forward},
      {&keyDown, Back},
      {&keyLeft, RotateL},
      {&keyRight, RotateR},
      {&keyStrafeLeft, Left},
      {&keyStrafeRight, Right},
      {&keyAction, ActionGeneric},
      {&keyActionLeft, ActionLeft},
      {&keyActionRight, ActionRight},
      {&keyParade, Parade},
      {&keySlow, Walk},
      {&keySMove, Jump},
      {&keyWeapon, Weapon},
      {&keySneak, Sneak},
      {&keyLook, LookBack},
      {&keyLookFP, FirstPerson},
      {&keyInventory, Inventory},
      {&keyShowStatus, Status},
      {&keyShowLog, Log},
      {&keyShowMap, Map},
      {&keyHeal, Heal},
      {&keyPotion, Potion},
  };
  for (const auto& [pair, action] : order) {
    if (pair->k[0] == code) return {action, Primary};
    if (pair->k[1] == code) return {action, Secondary};
  }
  return {Idle, Primary};
}

// Moves a code to one binding: first it is taken from every pair that holds it, then added to the
// given setting. The code must not be 0, which stands for an empty slot and would be stored as
// "0000".
void KeyCodec::set(std::string_view section, std::string_view key, int32_t code) {
  // Each write re-reads every pair, so work on the names and the codes as they were.
  std::vector<std::pair<const char*, std::string>> changed;
  for (const KeyPair* p : allKeys) {
    int32_t k0 = p->k[0], k1 = p->k[1];
    if (k0 == code) {
      k0 = 0;
      if (k1 == code) k1 = 0;
    } else if (k1 == code) {
      k1 = 0;
    } else {
      continue;
    }
    // Empty slots are left out, so a remaining secondary moves up to primary: taking 0x1E00 from
    // "1e003700" leaves "3700".
    std::string v;
    if (k0 != 0) v += toCode(k0);
    if (k1 != 0) v += toCode(k1);
    changed.emplace_back(p->key, std::move(v));
  }
  for (const auto& [name, value] : changed) Morrak::settingsSetS("KEYS", name, value);

  // The new code joins the primary; a binding that held two codes loses its secondary to it, so
  // the pressed key stays bound. Fewer than four characters are no code at all.
  const std::string cur(Morrak::settingsGetS(section, key));
  // Adding 0x3000 to "1e003700" gives "1e003000". If the binding already held the new code, the
  // loop above has removed it: 0x1E00 on "1e003700" leaves "3700" and ends as "37001e00".
  std::string v = cur.size() >= 4 ? cur.substr(0, 4) : std::string();
  v += toCode(code);
  Morrak::settingsSetS(section, key, v);
}

// Does not call setupSettings() itself, so the members follow only through the settings signal.
void KeyCodec::clear(std::string_view section, std::string_view key) {
  Morrak::settingsSetS(section, key, "");
}

// A settings section named like the preset takes precedence over the built-in layouts. Without
// one, only game 1 has layouts to fall back on, and there any name but "KEYSDEFAULT0" selects the
// alternative one.
void KeyCodec::setDefaultKeys(std::string_view preset) {
  if (Morrak::settingsHasSection(preset)) {
    for (KeyPair* p : allKeys) {
      const char* name = p->key;
      // An own copy, so the text does not depend on the settings store while that is being
      // written.
      const std::string v(Morrak::settingsGetS(preset, name));
      Morrak::settingsSetS("KEYS", name, v);
    }
    setupSettings();
    return;
  }
  if (Morrak::inst()->version().game != 1) return;
  if (preset == "KEYSDEFAULT0")
    setDefaultKeysQ1();
  else
    setDefaultKeysQ1Alt();
}

// All names are overwritten before the layout goes in, because a layout need not list each of
// them: keyHeal and keyPotion are in neither and would otherwise keep their former codes.
void KeyCodec::writeLayout(const std::vector<std::pair<const char*, const char*>>& values) {
  for (const char* name : kNames) Morrak::settingsSetS("KEYS", name, "");
  for (const auto& [name, value] : values) Morrak::settingsSetS("KEYS", name, value);
  setupSettings();
}

void KeyCodec::setDefaultKeysQ1() {
  writeLayout({
      {"keyShowMap", "3200"},
      {"keyEnd", "0100"},
      {"keyUp", "c800c700"},
      {"keyDown", "d000cf00"},
      {"keyLeft", "cb00d200"},
      {"keyRight", "cd00c900"},
      {"keyStrafeLeft", "d300"},
      {"keyStrafeRight", "d100"},
      {"keyAction", "1d00"},
      {"keySlow", "2a00"},
      {"keySMove", "3800b800"},
      {"keyWeapon", "3900"},
      {"keySneak", "1e003700"},
      {"keyLook", "52001300"},
      {"keyLookFP", "53002100"},
      {"keyInventory", "0f000e00"},
      {"keyShowStatus", "1f003000"},
      {"keyShowLog", "26003100"},
  });
}

// Differs from the first layout in giving W, S, Q, E, A and D to movement as secondary codes.
// Sneak therefore moves from A (1e00) to X (2d00), and the status screen gives up S (1f00).
void KeyCodec::setDefaultKeysQ1Alt() {
  writeLayout({
      {"keyShowMap", "3200"},
      {"keyEnd", "0100"},
      {"keyUp", "c8001100"},
      {"keyDown", "d0001f00"},
      {"keyLeft", "cb001000"},
      {"keyRight", "cd001200"},
      {"keyStrafeLeft", "d3001e00"},
      {"keyStrafeRight", "d1002000"},
      {"keyAction", "1d00"},
      {"keySlow", "2a00"},
      {"keySMove", "3800b800"},
      {"keyWeapon", "3900"},
      {"keySneak", "2d003700"},
      {"keyLook", "52001300"},
      {"keyLookFP", "53002100"},
      {"keyInventory", "0f000e00"},
      {"keyShowStatus", "3000"},
      {"keyShowLog", "3100"},
  });
}

// Writes the low 16 bits, highest digit first, as parse() expects. Leading zeros stay, so 0x0F00
// gives "0f00" and a second code appended to it starts at character 4.
std::string KeyCodec::toCode(int32_t code) {
  static constexpr char digits[] = "0123456789abcdef";
  const uint32_t c               = uint32_t(code);
  return {digits[(c >> 12) & 0xF], digits[(c >> 8) & 0xF], digits[(c >> 4) & 0xF], digits[c & 0xF]};
}

// Returns 0 for a key without a row, which implTr() never matches to an action.
int32_t KeyCodec::keyToCode(Ev::KeyType k) {
  for (const K_Key& r : keys)
    if (r.k == k) return r.code;
  return 0;
}

int32_t KeyCodec::keyToCode(Ev::MouseButton b) {
  for (const M_Key& r : mkeys)
    if (r.k == b) return r.code;
  return 0;
}

string_frm<64> KeyCodec::keyToStr(Ev::KeyType k) {
  switch (k) {
    case Ev::K_RControl:
      return Text("RIGHT CONTROL");
    case Ev::K_LControl:
      return Text("LEFT CONTROL");
    case Ev::K_RCommand:
      return Text("RIGHT COMMAND");
    case Ev::K_LCommand:
      return Text("LEFT COMMAND");
    case Ev::K_RShift:
      return Text("RIGHT SHIFT");
    case Ev::K_LShift:
      return Text("LEFT SHIFT");
    case Ev::K_LAlt:
      return Text("LEFT ALT");
    case Ev::K_RAlt:
      return Text("RIGHT ALT");
    case Ev::K_Left:
      return Text("CURSOR LEFT");
    case Ev::K_Up:
      return Text("CURSOR UP");
    case Ev::K_Right:
      return Text("CURSOR RIGHT");
    case Ev::K_Down:
      return Text("CURSOR DOWN");
    case Ev::K_Back:
      return Text("BACKSPACE");
    case Ev::K_Tab:
      return Text("TAB");
    case Ev::K_Delete:
      return Text("DELETE");
    case Ev::K_Space:
      return Text("SPACE");
    case Ev::K_CapsLock:
      return Text("CAPS LOCK");
    default:
      break;
  }
  // The cast matters: string_frm prints an int in decimal, so K_C would read "67" instead of "C".
  // Letters and digits must be consecutive in the enum.
  if (k >= Ev::K_A && k <= Ev::K_Z) return Text(char('A' + (k - Ev::K_A)));
  if (k >= Ev::K_0 && k <= Ev::K_9) return Text(char('0' + (k - Ev::K_0)));
  return Text("?");
}

string_frm<64> KeyCodec::keyToStr(Ev::MouseButton b) {
  switch (b) {
    case Ev::ButtonLeft:
      return Text("MOUSE LEFT");
    case Ev::ButtonRight:
      return Text("MOUSE RIGHT");
    case Ev::ButtonMid:
      return Text("MOUSE MID");
    case Ev::ButtonBack:
      return Text("MOUSE X1");
    case Ev::ButtonForward:
      return Text("MOUSE X2");
    default:
      return Text("?");
  }
}

// An unknown code gives an empty text, not the "?" of the other overloads; keysStr() relies on
// that to leave it out.
string_frm<64> KeyCodec::keyToStr(int32_t code) {
  for (const K_Key& r : keys)
    if (r.code == code) return keyToStr(r.k);
  for (const M_Key& r : mkeys)
    if (r.code == code) return keyToStr(r.k);
  return string_frm<64>();
}

// Makes the display text of a setting: "1e003000" gives "A, B". A half that is damaged or has no
// name is dropped, so "1e003700" gives just "A".
string_frm<64> KeyCodec::keysStr(std::string_view value) {
  if (value.size() < 4) return {};
  int32_t first = 0, second = 0;
  // A damaged first half is fatal only when no complete second half follows.
  if (!hex4(value, 0, first)) {
    if (value.size() < 8) return {};
    first = 0;
  }
  if (value.size() >= 8 && !hex4(value, 4, second)) second = 0;
  if (first == 0 && second == 0) return {};
  const string_frm<64> name1 = keyToStr(first);
  const string_frm<64> name2 = keyToStr(second);
  if (name1.empty()) return name2;
  // Two codes with the same name show it once.
  if (name2.empty() || name2.view() == name1.view()) return name1;
  return string_frm<64>(name1.view(), ", ", name2.view());
}
