/*
 * Probes for the OpenAL library by loading it and at once releasing it again.
 */
#include "openallibrary.h"

#include <windows.h>

bool vantor_kit::openAlLibraryPresent() {
  const HMODULE library = ::LoadLibraryExW(L"OpenAL32.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr) return false;
  ::FreeLibrary(library);
  return true;
}
