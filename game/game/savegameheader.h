#pragma once

#include "game/gametime.h"

#include <cstdint>
#include <ctime>
#include <string>

class Serialize;

// The record at the front of a save archive's "header" entry; the slot list reads it without
// loading the game.
class SaveGameHeader {
 public:
  // The 16 bytes that open every header: 15 characters and a NUL.
  static const char tag[16];

  SaveGameHeader();
  explicit SaveGameHeader(Serialize& fin);

  void save(Serialize& fout) const;
  // The local wall-clock time now, as the header stores it.
  static std::tm localTimeNow();

  uint16_t version = 0;
  std::string name;
  std::string world;
  std::tm pcTime{};
  gtime wrldTime    = 0;
  uint64_t playTime = 0;
  // The edition number, 1 or 2.
  uint8_t isMorrak2 = 0;
};
