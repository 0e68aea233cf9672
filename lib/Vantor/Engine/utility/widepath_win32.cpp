/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call measures, the second fills a
 * string of that size, and a failure of either gives an empty string.
 */
#include "widepath.h"

#include <windows.h>

#include <climits>

namespace Vantor {

std::wstring WidePath::fromUtf8(std::string_view utf8) {
  // The system call takes an int length and fails on zero.
  if (utf8.empty() || utf8.size() > size_t(INT_MAX)) return {};
  const int in = int(utf8.size());
  // With an explicit length no terminator is counted, so n is the exact string size.
  const int n  = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(size_t(n), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, wide.data(), n) != n) return {};
  return wide;
}

std::string WidePath::toUtf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > size_t(INT_MAX)) return {};
  const int in = int(wide.size());
  // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail here instead of turning into a
  // replacement character.
  const int n =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(size_t(n), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), in, utf8.data(), n, nullptr,
                            nullptr) != n)
    return {};
  return utf8;
}

}  // namespace Vantor
