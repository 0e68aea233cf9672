#pragma once

// The state behind Application, for the library's own sources and its tests.
#include <Vantor/system/application.h>
#include <Vantor/system/spinlock.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/font.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vantor {

class Timer;

struct Application::Impl : SystemApi::AppCallBack {
  Impl()                       = default;
  Impl(const Impl&)            = delete;
  Impl& operator=(const Impl&) = delete;

  std::vector<Timer*> timer;
  std::size_t timerI = SIZE_MAX;
  const Style* style = nullptr;
  Font font;
  Detail::SpinLock fontSync;
  Font fontDef;
  // The faces of the default font: regular, bold, italic, bold italic.
  const AppFonts* defaultFaces[4] = {&AppFonts::Roboto_Regular_ttf, &AppFonts::Roboto_Bold_ttf,
                                     &AppFonts::Roboto_Italic_ttf, &AppFonts::Roboto_BoldItalic_ttf};

  std::uint32_t onTimer() override;
  const Font& defaultFont();
};

}  // namespace Vantor
