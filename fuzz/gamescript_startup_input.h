#pragma once
// What one input of the game-script start-up target chooses, and its byte form: the seed writer
// writes it, the target reads it back. Reading never fails; a short input leaves the rest at
// zero or empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gamescript_fuzz {

// The symbols an input may leave out of the game script (bits of `present`), or declare with a
// type the binding does not expect (the same bits of `retyped`).
enum Symbol : uint32_t {
  GilMax          = 1u << 0,
  TabAnzahl       = 1u << 1,
  GilAttitudes    = 1u << 2,
  SpellNames      = 1u << 3,
  SpellLetters    = 1u << 4,
  Currency        = 1u << 5,
  GoldItem        = 1u << 6,
  TradeMult       = 1u << 7,
  ViewTime        = 1u << 8,
  CritMult        = 1u << 9,
  FocusNormal     = 1u << 10,
  GuildValues     = 1u << 11,
  AiStates        = 1u << 12,
  LockPick        = 1u << 13,
  RefreshAtInsert = 1u << 14,
  MobLists        = 1u << 15,
  DiveTime        = 1u << 16,
  AssessMagic     = 1u << 17,
  EngineMemory    = 1u << 18,
  Globals         = 1u << 19,
  MaxFightAi      = 1u << 20,
  FirstEditionSet = 1u << 21,
  FaultingFocus   = 1u << 22,
  FaultingSpell   = 1u << 23,
};

struct StartupInput {
  uint8_t firstEdition = 0;
  uint32_t present     = 0;
  uint32_t retyped     = 0;
  int32_t gilMax = 0, tabAnzahl = 0;
  std::vector<int32_t> attitudes;
  std::vector<std::string> spellNames, aniLetters;
  // Indices into spellNames that get a spell instance.
  std::vector<uint8_t> spellInstances;
  std::string currency;
  float tradeMult = 0, viewTime = 0;
  int32_t critMult = 0;
  std::string mobList;
  // Voices with an "SVM_" instance, and the text each speaks.
  std::vector<uint16_t> voices;
  std::string svmText;
  int32_t maxFightAi = 0;
  std::vector<uint16_t> fightAiIds;
  std::vector<std::string> cameras, sounds, themes, particles, effects;
  // Per effect: the index of the effect it creates on start (itself included), or none.
  std::vector<uint8_t> effectCreates;
  // The questions.
  std::vector<int32_t> spellIds;
  std::vector<std::string> speeches;
  std::vector<int32_t> speechVoices;
  std::vector<std::string> names;

  template <class Io>
  void io(Io& f) {
    f.u8(firstEdition);
    f.u32(present);
    f.u32(retyped);
    f.i32(gilMax);
    f.i32(tabAnzahl);
    f.list(attitudes, [&](int32_t& v) { f.i8(v); });
    f.list(spellNames, [&](std::string& v) { f.str(v); });
    f.list(aniLetters, [&](std::string& v) { f.str(v); });
    f.list(spellInstances, [&](uint8_t& v) { f.u8(v); });
    f.str(currency);
    f.f32(tradeMult);
    f.f32(viewTime);
    f.i32(critMult);
    f.str(mobList);
    f.list(voices, [&](uint16_t& v) { f.u16(v); });
    f.str(svmText);
    f.i32(maxFightAi);
    f.list(fightAiIds, [&](uint16_t& v) { f.u16(v); });
    for (auto* l : {&cameras, &sounds, &themes, &particles, &effects}) f.list(*l, [&](std::string& v) { f.str(v); });
    f.list(effectCreates, [&](uint8_t& v) { f.u8(v); });
    f.list(spellIds, [&](int32_t& v) { f.i32(v); });
    f.list(speeches, [&](std::string& v) { f.str(v); });
    f.list(speechVoices, [&](int32_t& v) { f.i32(v); });
    f.list(names, [&](std::string& v) { f.str(v); });
  }
};

// Counts and lengths are one byte, numbers little-endian.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p(p), left(n) {}
  void u8(uint8_t& v) { v = take<uint8_t>(); }
  void u16(uint16_t& v) { v = take<uint16_t>(); }
  void u32(uint32_t& v) { v = take<uint32_t>(); }
  void i32(int32_t& v) { v = take<int32_t>(); }
  void i8(int32_t& v) { v = take<int8_t>(); }
  void f32(float& v) { v = take<float>(); }
  void str(std::string& v) {
    const size_t n = std::min<size_t>(take<uint8_t>(), left);
    v.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    left -= n;
  }
  template <class T, class F>
  void list(std::vector<T>& v, F&& each) {
    v.resize(take<uint8_t>());
    for (T& x : v) each(x);
  }

 private:
  template <class T>
  T take() {
    T v{};
    const size_t n = std::min(sizeof(T), left);
    std::memcpy(&v, p, n);
    p += n;
    left -= n;
    return v;
  }
  const uint8_t* p;
  size_t left;
};

class Writer {
 public:
  std::vector<uint8_t> bytes;
  void u8(uint8_t& v) { put(v); }
  void u16(uint16_t& v) { put(v); }
  void u32(uint32_t& v) { put(v); }
  void i32(int32_t& v) { put(v); }
  void i8(int32_t& v) { put(int8_t(v)); }
  void f32(float& v) { put(v); }
  void str(std::string& v) {
    put(uint8_t(std::min<size_t>(v.size(), 255)));
    bytes.insert(bytes.end(), v.begin(), v.begin() + std::min<size_t>(v.size(), 255));
  }
  template <class T, class F>
  void list(std::vector<T>& v, F&& each) {
    put(uint8_t(std::min<size_t>(v.size(), 255)));
    for (size_t i = 0; i < v.size() && i < 255; ++i) each(v[i]);
  }

 private:
  template <class T>
  void put(T v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), b, b + sizeof(T));
  }
};

}  // namespace gamescript_fuzz
