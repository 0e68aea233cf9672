/*
 * Parses floats with strtof_l and a "C" locale created on first use and never freed.
 */
#include "utils/clocalefloat.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace {

locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

}  // namespace

float CLocaleFloat::parse(const char* text, char** end) {
  return strtof_l(text, end, cLocale());
}
