#pragma once

#include "demofiles.h"

#include <cstdint>

namespace demo {

// The short video the guide asks for once the rat has lain dead for kVideoAfterDeathSeconds of
// game time (a pause that outlasts the fight's last step, so the play-through is watching when it
// starts). Its frame has the play-through window's shape, so it fills all of it. It shows a
// picture the world never does, its upper half magenta and its lower half cyan, over a clip of low
// rumbling noise that no other sound of the demo resembles. The guide says so in the script's
// debug output (kVideoAsked) when he asks.
inline constexpr const char* kVideo              = "DEMO_RAT_SLAIN.BIK";
inline constexpr const char* kVideoFolder        = "_work/Data/Video/";
inline constexpr const char* kVideoAsked         = "DEMO_GUIDE asks for the video ";
inline constexpr int kVideoAfterDeathSeconds     = 2;
inline constexpr std::uint32_t kVideoWidth       = 160;
inline constexpr std::uint32_t kVideoHeight      = 128;
inline constexpr std::uint32_t kVideoUpperColour = 0xFF00FF;
inline constexpr std::uint32_t kVideoLowerColour = 0x00FFFF;
// The track: mono at this rate, about this long.
inline constexpr std::uint16_t kVideoSampleRate = 22050;
inline constexpr double kVideoSeconds           = 1.5;

// The video file as the installation holds it, below kVideoFolder.
std::vector<std::uint8_t> videoFile();
Files videos();

}  // namespace demo
