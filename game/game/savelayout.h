#pragma once

#include <string_view>

// The fixed entry names of a save archive; world entries are built from "worlds/", the world's
// name and a suffix.
namespace SaveLayout {
inline constexpr std::string_view header      = "header";
inline constexpr std::string_view preview     = "preview.jpg";
inline constexpr std::string_view session     = "game/session";
inline constexpr std::string_view camera      = "game/camera";
inline constexpr std::string_view perceptions = "game/perc";
inline constexpr std::string_view quests      = "game/quests";
inline constexpr std::string_view daedalus    = "game/daedalus";
inline constexpr std::string_view hero        = "hero";
inline constexpr std::string_view worlds      = "worlds/";

// The thumbnail names a slot list tries, in this order. The first is misspelt in archives of
// older releases and is kept so that they still show their picture; only `preview` is written.
inline constexpr std::string_view thumbnails[] = {"priview.png", "preview.png", "preview.jpg"};
// The format name the thumbnail is written in.
inline constexpr const char* previewFormat = "jpg";
}  // namespace SaveLayout
