/*
 * Asks Windows for the pointer speed; a failed call gives none.
 */
#include "mouseutil.h"

#include <windows.h>

std::optional<int> MouseUtil::systemSpeed() {
  int speed = 0;
  if (::SystemParametersInfoA(SPI_GETMOUSESPEED, 0, &speed, 0) == FALSE) return std::nullopt;
  return speed;
}
