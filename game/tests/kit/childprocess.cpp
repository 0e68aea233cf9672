/*
 * Turns text into key strokes, with capitals and the underscore as flagged strokes, and reads
 * whole files into strings.
 */
#include "childprocess.h"

#include <fstream>
#include <sstream>

// Starting and watching children differs by platform: childprocess_posix.cpp, childprocess_win32.cpp.
namespace game_kit {

std::vector<KeyStroke> strokesOf(const std::string& text) {
  std::vector<KeyStroke> out;
  for (const char c : text) {
    if (c == ' ')
      out.push_back({"space"});
    else if (c == '_')
      out.push_back({"underscore", true});
    else if (c >= 'A' && c <= 'Z')
      out.push_back({std::string(1, char(c - 'A' + 'a')), true});
    else
      out.push_back({std::string(1, c)});
  }
  return out;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  // Binary mode keeps line endings unchanged. A file that cannot be opened gives nullopt, an empty
  // one an empty string.
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace game_kit
