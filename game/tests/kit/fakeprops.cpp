/*
 * Copies names and types into device records without touching a graphics device.
 */
#include "fakeprops.h"

#include <algorithm>

namespace game_kit {

std::vector<Vantor::AbstractGraphicsApi::Props> fakeProps(
    std::initializer_list<std::pair<std::string_view, Vantor::DeviceType>> devices) {
  std::vector<Vantor::AbstractGraphicsApi::Props> out;
  for (auto& [name, type] : devices) {
    Vantor::AbstractGraphicsApi::Props p;
    // A longer name is cut to one byte less than the array, whose last byte stays unwritten.
    std::copy_n(name.data(), std::min(name.size(), sizeof(p.name) - 1), p.name);
    p.type = type;
    out.push_back(p);
  }
  return out;
}

}  // namespace game_kit
