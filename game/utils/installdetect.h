#pragma once

#include <string>
#include <vector>

// Guesses where the game's second edition is installed when the command line names no game folder.
// Each root is probed at a few fixed spellings; the first path that exists wins, spelled as tried.
// Where the roots come from differs by system (installdetect_posix.cpp, installdetect_win32.cpp).
class InstallDetect final {
 public:
  // The folder the publisher's own installer uses below a program-files folder.
  static constexpr const char16_t* kPublisherFolder = u"Veldhaven Interactive";
  // A folder of the user's own, probed like a program-files folder before anything else.
  static constexpr const char* kRootVariable = "BRISVELDAN_INSTALL_ROOT";

  struct Root {
    enum Kind {
      ProgramFiles,  // probed for the store layout, then the publisher's
      SteamLibrary,  // probed for steamapps/common/Morrak II/
    };
    Kind kind;
    std::u16string folder;
  };

  // Where the Linux defaults are looked for, taken from the process environment.
  struct Environment {
    std::string home;
    std::string winePrefix;
    std::string userRoot;
    static Environment fromProcess();
  };

  // Probes the system's roots.
  InstallDetect();
  explicit InstallDetect(std::vector<Root> roots);

  // The install folder with its trailing '/', or empty.
  std::u16string detectQ2() const;

  // The roots in probing order: the user's folder, the native Steam libraries (with those their
  // libraryfolders.vdf lists), then the Wine prefix's "Program Files" and "Program Files (x86)".
  static std::vector<Root> defaultRoots(const Environment& env);

  // The roots this system names: on Windows the program-files folders the shell reports, the
  // 64-bit one first, each left out when the shell reports none; on Linux the defaultRoots of the
  // process environment.
  static std::vector<Root> systemRoots();

  const std::vector<Root>& roots() const { return probed; }

 private:
  std::u16string detectQ2(const std::u16string& pfiles) const;
  static std::u16string detectSteam(const std::u16string& library);

  std::vector<Root> probed;
};
