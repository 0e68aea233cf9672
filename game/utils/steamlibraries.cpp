#include "utils/steamlibraries.h"

#include <Vantor/io/rfile.h>

#include <system_error>

namespace {

// Reads one quoted token at `pos`, undoing the file's backslash escapes; false when the line holds
// no complete token there.
bool quoted(std::string_view line, size_t& pos, std::string& out) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size() || line[pos] != '"') return false;
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\' && pos + 1 < line.size()) c = line[++pos];
    out += c;
  }
  return false;
}

void parseLine(std::string_view line, std::vector<std::string>& folders) {
  size_t pos = 0;
  std::string key, value;
  if (!quoted(line, pos, key) || key != "path") return;
  if (!quoted(line, pos, value) || value.empty()) return;
  folders.push_back(std::move(value));
}

}  // namespace

std::vector<std::string> SteamLibraries::parse(std::string_view text) {
  std::vector<std::string> folders;
  size_t begin = 0;
  while (begin < text.size() && folders.size() < kMaxFolders) {
    size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    parseLine(text.substr(begin, end - begin), folders);
    begin = end + 1;
  }
  return folders;
}

std::vector<std::string> SteamLibraries::read(const std::string& path) {
  // The engine's file opens the UTF-8 path as it is on every platform; fopen would read it in
  // Windows' local code page.
  std::string text;
  try {
    Vantor::RFile f(path);
    char buf[4096];
    size_t n;
    while ((n = f.read(buf, sizeof(buf))) > 0) {
      if (text.size() + n > kMaxFileSize) return {};
      text.append(buf, n);
    }
  } catch (const std::system_error&) {
    return {};
  }
  return parse(text);
}
