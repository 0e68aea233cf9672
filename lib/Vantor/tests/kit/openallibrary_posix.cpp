#include "openallibrary.h"

// The Linux build links OpenAL: the library is there whenever the program starts.
bool vantor_kit::openAlLibraryPresent() {
  return true;
}
