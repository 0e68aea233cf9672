#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// The drawing policy of the controls. Widgets and the application keep the style they use alive
// through its reference count; the last holder to let go deletes it.
class VANTOR_API Style {
 public:
  enum Element : std::int32_t {
    E_None               = 0,
    E_Background         = 1,
    E_MenuBackground     = 2,
    E_MenuItemBackground = 4,
    E_ArrowUp            = 8,
    E_ArrowDown          = 16,
    E_ArrowLeft          = 32,
    E_ArrowRight         = 64,
    E_CentralButton      = 128,
    E_All                = 65535,
  };

  Style();
  Style(const Style&)            = delete;
  Style& operator=(const Style&) = delete;
  virtual ~Style();

 protected:
  // Raised and lowered as the style polishes and unpolishes widgets.
  std::uint32_t polished = 0;

 private:
  // Not atomic: styles belong to the thread that runs the event loop.
  mutable std::uint32_t refCnt = 0;

  void implAddRef() const { ++refCnt; }
  void implDecRef() const;

  friend class Application;
  friend class Widget;
  friend struct StyleTestAccess;
};

}  // namespace Vantor
