#include "saveslotwriter.h"

#include <cerrno>
#include <system_error>

namespace {
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

SaveSlotWriter::SaveSlotWriter(std::string slotPath, SaveFileCalls& calls)
    : calls(calls), slot(std::move(slotPath)), temp(slot + ".tmp") {
  fd = calls.open(temp.c_str());
  if (fd < 0) fail("open", temp, errno);
}

SaveSlotWriter::~SaveSlotWriter() {
  if (!committed) abandon();
}

void SaveSlotWriter::abandon() {
  if (fd >= 0) calls.close(fd);
  fd = -1;
  calls.unlink(temp.c_str());
}

void SaveSlotWriter::fail(const char* step, const std::string& path, int err) {
  throw std::system_error(err, std::generic_category(),
                          std::string("unable to ") + step + " save file \"" + path + "\"");
}

size_t SaveSlotWriter::Device::write(const void* data, size_t count) {
  if (owner.fd < 0 || owner.writeFault) return 0;
  const auto* p = static_cast<const char*>(data);
  size_t done   = 0;
  // A regular file may take less than asked; the rest is written on until the file refuses.
  while (done < count) {
    const std::ptrdiff_t n = owner.calls.write(owner.fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      owner.writeFault = true;
      break;
    }
    done += size_t(n);
  }
  return done;
}

bool SaveSlotWriter::Device::flush() {
  // The data reaches the disk in commit(); here the archive only declares itself complete.
  owner.flushed = !owner.writeFault && owner.fd >= 0;
  return owner.flushed;
}

void SaveSlotWriter::commit() {
  if (committed) return;
  if (!flushed || writeFault) {
    abandon();
    fail("complete", temp, EIO);
  }
  if (calls.fsync(fd) != 0) {
    const int err = errno;
    abandon();
    fail("sync", temp, err);
  }
  const int f = fd;
  fd          = -1;
  if (calls.close(f) != 0) {
    const int err = errno;
    abandon();
    fail("close", temp, err);
  }
  if (calls.rename(temp.c_str(), slot.c_str()) != 0) {
    const int err = errno;
    abandon();
    fail("rename", temp, err);
  }
  // The slot holds the new save from here on; what follows only makes the rename durable.
  committed             = true;
  const std::string dir = folderOf(slot);
  const int dfd         = calls.openFolder(dir.c_str());
  if (dfd < 0) fail("open folder of", slot, errno);
  if (calls.fsync(dfd) != 0) {
    const int err = errno;
    calls.close(dfd);
    fail("sync folder of", slot, err);
  }
  calls.close(dfd);
}
