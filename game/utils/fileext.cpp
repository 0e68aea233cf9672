/*
 * Compares an extension against the end of the name, and exchangeExt relies on that match to know
 * how many characters to cut.
 */
#include "fileext.h"

#include <cctype>
#include <cstring>

bool FileExt::hasExt(std::string_view s, const char* ext) {
  if (ext == nullptr) return s.find('.') == std::string_view::npos;
  const size_t l = std::strlen(ext);
  // Keeps the unsigned index below from wrapping: "tga" needs a name of at least four characters.
  if (s.size() < l + 1) return false;
  if (s[s.size() - l - 1] != '.') return false;
  const char* tail = s.data() + s.size() - l;
  for (size_t i = 0; i < l; ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

bool FileExt::exchangeExt(std::string& s, const char* extIn, const char* extOut) {
  if (!hasExt(s, extIn)) return false;
  if (extIn == nullptr) {
    s += '.';
    s += extOut;
  } else {
    s.replace(s.size() - std::strlen(extIn), std::string::npos, extOut);
  }
  return true;
}
