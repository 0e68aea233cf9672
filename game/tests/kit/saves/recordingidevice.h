#pragma once

#include <Vantor/io/idevice.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SavesKit {

// An input device over a copy of some bytes that counts its calls and can refuse to move.
class RecordingIDevice : public Vantor::IDevice {
 public:
  explicit RecordingIDevice(std::vector<uint8_t> data) : data(std::move(data)) {}

  size_t read(void* dest, size_t count) override;
  size_t size() const override { return data.size(); }
  uint8_t peek() override;
  size_t seek(size_t advance) override;
  size_t unget(size_t count) override;

  size_t position() const { return pos; }

  size_t readCalls  = 0;
  size_t seekCalls  = 0;
  size_t ungetCalls = 0;
  // Moves of more than this many bytes go only this far.
  size_t moveLimit = SIZE_MAX;
  // Reads stop at this position, as if the device broke there.
  size_t readLimit = SIZE_MAX;

 private:
  std::vector<uint8_t> data;
  size_t pos = 0;
};

}  // namespace SavesKit
