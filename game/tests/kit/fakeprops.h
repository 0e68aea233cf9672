#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <string_view>
#include <utility>
#include <vector>

namespace game_kit {

// A device list as a back end reports it: one record per (name, type), in order.
std::vector<Vantor::AbstractGraphicsApi::Props> fakeProps(
    std::initializer_list<std::pair<std::string_view, Vantor::DeviceType>> devices);

}  // namespace game_kit
