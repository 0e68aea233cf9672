#pragma once

#include "demofiles.h"

namespace demo {

// Where the installation's parts lie, as the writer spells them. Some names differ in letter case
// from the ones the program asks for, as they do in shipped installations.
inline constexpr const char* kCompiledScripts = "_work/Data/Scripts/_compiled/";
inline constexpr const char* kBaseArchive     = "Data/Demo.vdf";
inline constexpr const char* kPatchArchive    = "Data/Demo_Patch.vdf";
inline constexpr const char* kWorld           = "NEWWORLD.ZEN";

// The script files of the compiled-scripts folder, by file name as written.
inline constexpr const char* kScriptFiles[] = {"Morrak.dat", "Menu.dat",       "fight.DAT",    "CAMERA.DAT",
                                               "Sfx.dat",    "PARTICLEFX.DAT", "VisualFx.DAT", "music.dat"};

// The segment the one music theme plays, by the copy of the music script that names it: the base
// archive holds a damaged copy, which the patch archive's copy (dated later) replaces; the copy in
// the compiled-scripts folder gives way to both, as archives come first.
inline constexpr const char* kPatchedTheme = "DEMO_PATCHED.SGT";
inline constexpr const char* kFolderTheme  = "DEMO_THEME.SGT";

// Every file of the demo installation.
Files installation();

}  // namespace demo
