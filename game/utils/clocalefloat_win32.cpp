#include "utils/clocalefloat.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace {

_locale_t cLocale() {
  static const _locale_t loc = _create_locale(LC_ALL, "C");
  return loc;
}

}  // namespace

float CLocaleFloat::parse(const char* text, char** end) {
  // msvcrt has no _strtof_l. Through double, only a decimal that lies within a double's rounding
  // of a point halfway between two floats can end on the other float than strtof's.
  return float(_strtod_l(text, end, cLocale()));
}
