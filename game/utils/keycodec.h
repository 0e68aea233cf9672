/*
 * Holds the bindings as named members and reaches them in bulk through allKeys. An event becomes a
 * code in keyToCode(), and implTr() turns that into an action plus the slot that matched. The
 * static functions convert codes, names and settings text without touching an object's bindings.
 */
#pragma once

#include "utils/string_frm.h"

#include <Vantor/ui/event.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Turns keys and mouse buttons into player actions through the KEYS settings. Each binding holds
// up to two codes, written as hexadecimal digits; the codec re-reads them whenever the settings
// change.
class KeyCodec final {
 public:
  enum Action : uint8_t {
    Idle,
    Escape,
    Inventory,
    Status,
    Log,
    Map,
    Heal,
    Potion,
    LookBack,
    FirstPerson,
    Forward,
    Back,
    Left,
    Right,
    RotateL,
    RotateR,
    Jump,
    ActionGeneric,
    ActionLeft,
    ActionRight,
    Parade,
    Walk,
    Sneak,
    Weapon,
    // tr() reaches the actions from here to WeaponMage9 by adding the digit's offset, so they must
    // stay consecutive and in this order.
    WeaponMele,
    WeaponBow,
    WeaponMage3,
    WeaponMage4,
    WeaponMage5,
    WeaponMage6,
    WeaponMage7,
    WeaponMage8,
    WeaponMage9,
    WeaponMage10,
    K_ENTER,
    K_F8,
    K_K,
    K_O,
    K_Del,
    Last,
  };

  // The values match the indexes of KeyPair::k.
  enum Mapping : int32_t {
    Primary   = 0,
    Secondary = 1,
  };
  static constexpr size_t NumMappings = 2;

  struct ActionMapping {
    Action action                               = Idle;
    Mapping mapping                             = Primary;
    bool operator==(const ActionMapping&) const = default;
  };

  struct KeyPair {
    // Not owned: setup() stores the name pointer it was given.
    const char* key        = "";
    // Primary code, then secondary; 0 marks an empty slot.
    int32_t k[NumMappings] = {};
  };

  KeyCodec();
  ~KeyCodec();
  // allKeys and the settings signal hold addresses inside this object, so a copy would refer to
  // the original's bindings.
  KeyCodec(const KeyCodec&)            = delete;
  KeyCodec& operator=(const KeyCodec&) = delete;

  void setupSettings();

  Action tr(const Vantor::KeyEvent& e) const;
  Action tr(const Vantor::MouseEvent& e) const;
  Mapping mapping(const Vantor::KeyEvent& e) const;
  Mapping mapping(const Vantor::MouseEvent& e) const;
  ActionMapping implTr(int32_t code) const;

  void set(std::string_view section, std::string_view key, int32_t code);
  void clear(std::string_view section, std::string_view key);
  void setDefaultKeys(std::string_view preset);
  void setDefaultKeysQ1();
  void setDefaultKeysQ1Alt();

  static std::string toCode(int32_t code);
  static int32_t keyToCode(Vantor::Event::KeyType k);
  static int32_t keyToCode(Vantor::Event::MouseButton b);
  static string_frm<64> keyToStr(int32_t code);
  static string_frm<64> keyToStr(Vantor::Event::KeyType k);
  static string_frm<64> keyToStr(Vantor::Event::MouseButton b);
  static string_frm<64> keysStr(std::string_view value);

  static KeyPair setup(const char* name);
  static KeyPair parse(std::string_view value);
  static int32_t fetch(std::string_view value, size_t begin, size_t end);

  // The pointers lead to the live members: they stay valid as long as the codec, but the codes
  // behind them change with each setupSettings().
  const std::vector<KeyPair*>& bindings() const { return allKeys; }

 private:
  struct K_Key {
    Vantor::Event::KeyType k;
    int32_t code;
  };
  struct M_Key {
    Vantor::Event::MouseButton k;
    int32_t code;
  };
  static const K_Key keys[];
  static const M_Key mkeys[];

  // Also true for code 0 while keyEnd has an empty slot.
  bool isKeyEnd(int32_t code) const { return code == keyEnd.k[0] || code == keyEnd.k[1]; }
  void writeLayout(const std::vector<std::pair<const char*, const char*>>& values);

  KeyPair keyEnd;
  KeyPair keyHeal;
  KeyPair keyPotion;
  KeyPair keyLockTarget;
  KeyPair keyParade;
  KeyPair keyActionRight;
  KeyPair keyActionLeft;
  KeyPair keyUp;
  KeyPair keyDown;
  KeyPair keyLeft;
  KeyPair keyRight;
  KeyPair keyStrafeLeft;
  KeyPair keyStrafeRight;
  KeyPair keyAction;
  KeyPair keySlow;
  KeyPair keySMove;
  KeyPair keyWeapon;
  KeyPair keySneak;
  KeyPair keyLook;
  KeyPair keyLookFP;
  KeyPair keyInventory;
  KeyPair keyShowStatus;
  KeyPair keyShowLog;
  KeyPair keyShowMap;

  // Must keep the order of kNames, since setupSettings() matches the two by index.
  std::vector<KeyPair*> allKeys;
};
