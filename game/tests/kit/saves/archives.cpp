#include "archives.h"

#include <game/serialize.h>

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace SavesKit {

std::vector<uint8_t> writeArchive(const std::function<void(Serialize&)>& fn) {
  std::vector<uint8_t> bytes;
  Vantor::MemWriter out(bytes);
  Serialize fout(out);
  fn(fout);
  fout.finish();
  return bytes;
}

std::vector<uint8_t> encoded(const std::function<void(Serialize&)>& fn) {
  const auto zip = writeArchive([&](Serialize& s) {
    s.setEntry("e");
    fn(s);
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  std::vector<uint8_t> out;
  if (!fin.setEntry("e")) return out;
  // Byte by byte to the end: the reader hands out no size, and the check ends the loop.
  for (;;) {
    uint8_t b = 0;
    try {
      fin.readBytes(&b, 1);
    } catch (const std::runtime_error&) {
      break;
    }
    out.push_back(b);
  }
  return out;
}

namespace {
struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    const char* base = std::getenv("TMPDIR");
    std::string p    = std::string(base && *base ? base : "/tmp") + "/saves-oracle-XXXXXX";
    const int fd     = mkstemp(p.data());
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fd);
    path = p;
  }
  ~TempFile() { std::remove(path.c_str()); }
};

OracleRun run(const std::string& line) {
  OracleRun r;
  FILE* p = popen((line + " 2>&1").c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run " + line);
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.output.append(buf, n);
  const int st = pclose(p);
  r.status     = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
}  // namespace

OracleRun runOracle(const std::string& command, const std::vector<uint8_t>& zip) {
  TempFile f(zip);
  return run(command + " '" + f.path + "'");
}

std::vector<ZipListing> pythonListing(const std::vector<uint8_t>& zip) {
  TempFile f(zip);
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "bad = z.testzip()\n"
      "if bad is not None: sys.exit('bad crc: ' + bad)\n"
      "for i in z.infolist(): print('%s\\t%d\\t%d\\t%d\\t%d' % (i.filename, i.compress_type, i.file_size, "
      "i.compress_size, i.CRC))\n";
  TempFile code(std::vector<uint8_t>(script.begin(), script.end()));
  // The system interpreter when there is one: version-manager shims cost a second a call.
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const OracleRun r  = run(std::string(python) + " '" + code.path + "' '" + f.path + "'");
  if (r.status != 0) throw std::runtime_error("python3 zipfile: " + r.output);
  std::vector<ZipListing> out;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f2(line);
    ZipListing l;
    std::getline(f2, l.name, '\t');
    f2 >> l.method >> l.size >> l.compressedSize >> l.crc;
    out.push_back(l);
  }
  return out;
}

}  // namespace SavesKit
