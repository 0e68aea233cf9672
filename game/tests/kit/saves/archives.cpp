/*
 * Writes save archives into memory and checks them with outside programs. writeArchive() is the
 * base, and encoded() reads one entry back through the Serialize reader. The outside checks put
 * the bytes in a temporary file, run a shell command on it and take its status and output;
 * pythonListing() also parses that output.
 */
#include "archives.h"
#include "pythoncommand.h"

#include <game/serialize.h>

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <vantor_kit/shellcommand.h>
#include <skarda_kit/host_folder.h>

#include <sstream>
#include <stdexcept>
#include <string_view>

namespace SavesKit {

std::vector<uint8_t> writeArchive(const std::function<void(Serialize&)>& fn, Serialize::Entries entries) {
  std::vector<uint8_t> bytes;
  Vantor::MemWriter out(bytes);
  Serialize fout(out, entries);
  fn(fout);
  // The archive is complete only after finish(), so the bytes are returned after it.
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
// The bytes in a file of a fresh folder of their own, removed with it.
struct TempFile {
  // The folder member owns the file on disk, so the path is good only while this object lives.
  skarda_kit::HostFolder folder;
  std::string path;
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    folder.file("oracle-input", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    path = (folder / "oracle-input").string();
  }
};

OracleRun run(const std::string& line) {
  const vantor_kit::ShellResult r = vantor_kit::runShell(line);
  return OracleRun{r.status, r.output};
}
}  // namespace

OracleRun runOracle(const std::string& command, const std::vector<uint8_t>& zip) {
  TempFile f(zip);
  return run(command + " " + vantor_kit::shellQuoted(f.path));
}

std::vector<ZipListing> pythonListing(const std::vector<uint8_t>& zip) {
  // Kept in a local until the function ends, so the file still exists while python3 reads it.
  TempFile f(zip);
  // A bad CRC makes sys.exit() end with a non-zero status, which becomes the exception below.
  // Otherwise each entry prints one line of five fields separated by tabs.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "bad = z.testzip()\n"
      "if bad is not None: sys.exit('bad crc: ' + bad)\n"
      "for i in z.infolist(): print('%s\\t%d\\t%d\\t%d\\t%d' % (i.filename, i.compress_type, i.file_size, "
      "i.compress_size, i.CRC))\n";
  TempFile code(std::vector<uint8_t>(script.begin(), script.end()));
  const OracleRun r =
      run(pythonCommand() + " " + vantor_kit::shellQuoted(code.path) + " " + vantor_kit::shellQuoted(f.path));
  if (r.status != 0) throw std::runtime_error("python3 zipfile: " + r.output);
  std::vector<ZipListing> out;
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f2(line);
    ZipListing l;
    // The name runs to the first tab, so spaces in it survive; the extractions after it skip the
    // remaining tabs as white space.
    std::getline(f2, l.name, '\t');
    f2 >> l.method >> l.size >> l.compressedSize >> l.crc;
    out.push_back(l);
  }
  return out;
}

bool pythonListingAvailable() {
  // The static runs the shell once; later calls reuse the answer.
  static const bool available = run(pythonCommand() + " -c \"import zipfile\"").status == 0;
  return available;
}

}  // namespace SavesKit
