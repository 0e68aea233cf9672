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
// and the conversation he offers: its description, and the two choices its information adds after
// his spoken line, the first listed first. Asked, he says so in the script's debug output, and so
// does each choice when it is taken.
inline constexpr const char* kGuide           = "DEMO_GUIDE";
inline constexpr int kGuideId                 = 1;
inline constexpr const char* kGuidePoint      = "WP_DEMO_MIDDLE";
inline constexpr const char* kGuideInfo       = "DIA_DEMO_GUIDE_HELLO";
inline constexpr const char* kGuideTopic      = "Who are you?";
inline constexpr const char* kGuideMoreChoice = "Tell me more.";
inline constexpr const char* kGuideChoice     = "Farewell.";
inline constexpr const char* kGuideAsked      = "DEMO_GUIDE is asked";
inline constexpr const char* kGuideMore       = "DEMO_GUIDE tells more";
inline constexpr const char* kGuideFarewell   = "DEMO_GUIDE bids farewell";
// While he stands, his state's loop watches the room every kGuideWatchSeconds of game time: it
// says when the chest's apples have changed (as kChestApples) and, once, when the hero has come
// closer to him than kHeroNearDistance centimetres.
inline constexpr float kGuideWatchSeconds   = 0.2f;
inline constexpr int kHeroNearDistance      = 250;
inline constexpr const char* kHeroNear      = "the hero comes near DEMO_GUIDE";
// What the conversation writes into the quest log: a running mission and its one entry.
inline constexpr const char* kGuideQuest      = "Meet the guide";
inline constexpr const char* kGuideQuestEntry = "The guide stands in the middle of the room.";
// When his state starts he takes his sword in hand, counts the apples in the chest, greets with an
// animation of his own and lights up with an effect; the debug output says what he found.
inline constexpr const char* kSword        = "ITMW_DEMO_SWORD";
inline constexpr const char* kSwordMesh    = "ITMW_DEMO_SWORD.MRM";
inline constexpr const char* kGreeting     = "T_DEMO_GREET";
inline constexpr const char* kGuideEffect  = "SPELLFX_LIGHT";
inline constexpr const char* kSwordInHand  = "DEMO_GUIDE has his sword in hand: ";
inline constexpr const char* kChestApples  = "DEMO_CHEST holds apples: ";
inline constexpr const char* kChestFree    = "a chest is free for DEMO_GUIDE: ";
// The fight after the talk: taking his leave, the hero finds a rat of the creatures' guild between
// him and the guide, at kCreaturePoint. It bites nobody; its state says when it starts (kCreatureLurks)
// and, watching itself every kGuideWatchSeconds, its hit points as they change (kCreatureHitPoints
// and the number). Dying it says so (kDies), and its voice cries the death cry. The hero
// carries a sword of his own, sheathed until the draw key.
inline constexpr const char* kCreature          = "DEMO_RAT";
inline constexpr const char* kCreatureName      = "Rat";
inline constexpr int kCreatureGuild             = 18;
inline constexpr int kCreatureId                = 2;
inline constexpr int kCreatureHitPointsMax      = 30;
inline constexpr int kCreatureVoice             = 9;
inline constexpr const char* kCreaturePoint     = "WP_DEMO_FIGHT";
inline constexpr const char* kCreatureLurks     = "DEMO_RAT lurks";
inline constexpr const char* kCreatureHitPoints = "DEMO_RAT has hit points: ";
// The game's death state says whose name died: kCreatureName + kDies.
inline constexpr const char* kDies              = " dies";
// A blow of the hero's sword: his strength and the sword's edge, every blow landing in full.
inline constexpr int kHeroStrength = 10;
inline constexpr int kSwordDamage  = 10;
// What a sword's metal on flesh sounds like, and the death cry of the rat's voice (kCreatureVoice),
// as the sound script names them.
inline constexpr const char* kSwordHitsFlesh = "CS_IAM_ME_FL";
inline constexpr const char* kDeathCry       = "SVM_9_DEAD";
// The sound files they play.
inline constexpr const char* kHitSound      = "DEMO_HIT";
inline constexpr const char* kDeathCrySound = "DEMO_DEATHCRY";
// The main menu ("MENU_MAIN") holds, in this order: New game, Save game (only while a game runs),
// Load game and Leave. Save game opens kSaveMenu, Load game kLoadMenu, each listing the slots 1 and
// 2 in order; the load menu also shows the selected slot's world and picture.
inline constexpr const char* kSaveMenu = "MENU_SAVEGAME_SAVE";
inline constexpr const char* kLoadMenu = "MENU_SAVEGAME_LOAD";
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
// The dialogue library of the game's spoken lines ("OU.BIN"): one line, kDialogueLine, spoken from
// the sound file of its name.
inline constexpr const char* kDialogueLine = "DEMO_HELLO";
// The sound effect the hero's run cycle steps with.
inline constexpr const char* kFootstep = "DEMO_FOOTSTEP";
std::vector<std::byte> dialogueLibrary();
// `themeFile` names the segment the one theme plays, so two copies of the music script differ.
std::vector<std::byte> musicScriptFile(const std::string& themeFile);

}  // namespace demo
