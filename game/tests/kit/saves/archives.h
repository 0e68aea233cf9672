#pragma once

#include "game/serialize.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace SavesKit {

// The finished bytes of a save archive written by fn over memory, its entries kept as `entries` says.
std::vector<uint8_t> writeArchive(const std::function<void(Serialize&)>& fn,
                                  Serialize::Entries entries = Serialize::Entries::deflateLarge);
// The bytes fn writes into one entry "e", as they are stored.
std::vector<uint8_t> encoded(const std::function<void(Serialize&)>& fn);

// One entry as python3's zipfile lists it.
struct ZipListing {
  std::string name;
  int method                                                   = -1;  // 0 stored, 8 deflated
  uint64_t size                                                = 0;
  uint64_t compressedSize                                      = 0;
  uint32_t crc                                                 = 0;
  friend bool operator==(const ZipListing&, const ZipListing&) = default;
};

struct OracleRun {
  int status = -1;
  std::string output;
};

// Black-box checks of an archive: the bytes go to a temporary file that `command` gets as its
// last argument (e.g. "unzip -t", "zipinfo -v").
OracleRun runOracle(const std::string& command, const std::vector<uint8_t>& zip);
// python3's zipfile: the entries in archive order, after testzip() found every CRC right;
// throws std::runtime_error when python3 rejects the archive.
std::vector<ZipListing> pythonListing(const std::vector<uint8_t>& zip);
// Whether pythonListing can run here: a Python 3 with its zipfile module that the shell starts (a
// Windows machine often has none). Asked once a process.
bool pythonListingAvailable();

}  // namespace SavesKit
