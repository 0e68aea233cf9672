/*
 * Reads and writes the header record in one fixed field order: the 16 tag bytes, version, name,
 * world, nine 32-bit time fields, then world time, play time and the edition byte. The reading
 * constructor and save() must change together, since nothing in the stream names a field. A wrong
 * tag throws before any other field is read, and data that ends early throws from the Serialize
 * calls.
 */
#include "savegameheader.h"

#include "game/serialize.h"
#include "utils/localtime.h"

#include <cstring>
#include <stdexcept>

const char SaveGameHeader::tag[16] = "Brisveldan/Save";

SaveGameHeader::SaveGameHeader() = default;

SaveGameHeader::SaveGameHeader(Serialize& fin) {
  char head[sizeof(tag)];
  fin.readBytes(head, sizeof(head));
  if (std::memcmp(head, tag, sizeof(tag)) != 0) throw std::runtime_error("invalid file format");
  fin.read(version, name, world);
  // Field by field: the C library's tm has more members than the nine the file keeps.
  int32_t t[9] = {};
  fin.read(t);
  pcTime.tm_sec   = t[0];
  pcTime.tm_min   = t[1];
  pcTime.tm_hour  = t[2];
  pcTime.tm_mday  = t[3];
  pcTime.tm_mon   = t[4];
  pcTime.tm_year  = t[5];
  pcTime.tm_wday  = t[6];
  pcTime.tm_yday  = t[7];
  pcTime.tm_isdst = t[8];
  fin.read(wrldTime, playTime, isMorrak2);
}

void SaveGameHeader::save(Serialize& fout) const {
  fout.writeBytes(tag, sizeof(tag));
  fout.write(version, name, world);
  const int32_t t[9] = {pcTime.tm_sec,  pcTime.tm_min,  pcTime.tm_hour, pcTime.tm_mday, pcTime.tm_mon,
                        pcTime.tm_year, pcTime.tm_wday, pcTime.tm_yday, pcTime.tm_isdst};
  fout.write(t, wrldTime, playTime, isMorrak2);
}

std::tm SaveGameHeader::localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  LocalTime::of(now, t);
  return t;
}
