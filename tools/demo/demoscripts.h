#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace demo {

// The compiled scripts of the demo: the game script, the menu script and the six side scripts the
// definition tables read. Every instance comes with an initialiser in bytecode that sets its
// members, as a compiler writes one.
std::vector<std::byte> gameScriptFile();
// The one other character of the game script, inserted at his way point when the world starts,
// and the conversation he offers: its description, and the choice its information adds.
inline constexpr const char* kGuide       = "DEMO_GUIDE";
inline constexpr int kGuideId             = 1;
inline constexpr const char* kGuidePoint  = "WP_DEMO_MIDDLE";
inline constexpr const char* kGuideInfo   = "DIA_DEMO_GUIDE_HELLO";
inline constexpr const char* kGuideTopic  = "Who are you?";
inline constexpr const char* kGuideChoice = "Farewell.";
std::vector<std::byte> menuScriptFile();
std::vector<std::byte> fightScriptFile();
std::vector<std::byte> cameraScriptFile();
std::vector<std::byte> sfxScriptFile();
// One looping particle effect, kDustEffect, drawing kDustTexture; the world's effect controller
// names it.
inline constexpr const char* kDustEffect  = "PFX_DEMO_DUST";
inline constexpr const char* kDustTexture = "DEMO_DUST.TGA";
std::vector<std::byte> particleFxScriptFile();
std::vector<std::byte> visualFxScriptFile();
// The dialogue library of the game's spoken lines ("OU.BIN"): one line, kDialogueLine.
inline constexpr const char* kDialogueLine = "DEMO_HELLO";
std::vector<std::byte> dialogueLibrary();
// `themeFile` names the segment the one theme plays, so two copies of the music script differ.
std::vector<std::byte> musicScriptFile(const std::string& themeFile);

}  // namespace demo
