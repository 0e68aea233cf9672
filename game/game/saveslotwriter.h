#pragma once

#include "game/savefilecalls.h"

#include <Vantor/io/odevice.h>

#include <string>

// Writes a save slot so that a failed or interrupted save leaves its previous save intact: the
// archive goes to slot + ".tmp" in the slot's folder and replaces the slot by rename only once
// it is complete and on disk.
//
//     SaveSlotWriter slot(path);
//     Serialize fout(slot.device());
//     session.save(fout, name, screen);
//     fout.finish();
//     slot.commit();
//
// Destroyed without a successful commit(), it removes the temporary file.
class SaveSlotWriter {
 public:
  // Opens (and truncates) the temporary file; throws std::system_error when it cannot.
  explicit SaveSlotWriter(std::string slotPath, SaveFileCalls& calls = SaveFileCalls::host());
  SaveSlotWriter(const SaveSlotWriter&)            = delete;
  SaveSlotWriter& operator=(const SaveSlotWriter&) = delete;
  ~SaveSlotWriter();

  // The device the archive's writer writes to. A failed write shows as a short count.
  Vantor::ODevice& device() { return dev; }
  // After Serialize::finish(): syncs and closes the file, renames it over the slot and syncs
  // the folder. Throws std::system_error naming the step and the path.
  void commit();

  const std::string& slotPath() const { return slot; }
  const std::string& tempPath() const { return temp; }

 private:
  class Device : public Vantor::ODevice {
   public:
    explicit Device(SaveSlotWriter& owner) : owner(owner) {}
    size_t write(const void* data, size_t count) override;
    bool flush() override;

   private:
    SaveSlotWriter& owner;
  };

  [[noreturn]] void fail(const char* step, const std::string& path, int err);
  void abandon();

  SaveFileCalls& calls;
  std::string slot;
  std::string temp;
  Device dev{*this};
  int fd          = -1;
  bool writeFault = false;
  bool flushed    = false;
  bool committed  = false;
};
