/*
 * Pairs each of the four embedded Roboto arrays with its length, pointing at the generated bytes
 * without copying them.
 */
#include "appfonts.h"

#include <cstdint>

// Defined by the generated source that embeds the font files at build time.
extern "C" {
extern const char vantorRobotoRegular[];
extern const std::uint64_t vantorRobotoRegularSize;
extern const char vantorRobotoBold[];
extern const std::uint64_t vantorRobotoBoldSize;
extern const char vantorRobotoItalic[];
extern const std::uint64_t vantorRobotoItalicSize;
extern const char vantorRobotoBoldItalic[];
extern const std::uint64_t vantorRobotoBoldItalicSize;
}

// The sizes come from another source file, so static initialisers elsewhere should not count on
// these four objects being filled yet.
const AppFonts AppFonts::Roboto_Regular_ttf    = {vantorRobotoRegular, size_t(vantorRobotoRegularSize)};
const AppFonts AppFonts::Roboto_Bold_ttf       = {vantorRobotoBold, size_t(vantorRobotoBoldSize)};
const AppFonts AppFonts::Roboto_Italic_ttf     = {vantorRobotoItalic, size_t(vantorRobotoItalicSize)};
const AppFonts AppFonts::Roboto_BoldItalic_ttf = {vantorRobotoBoldItalic, size_t(vantorRobotoBoldItalicSize)};
