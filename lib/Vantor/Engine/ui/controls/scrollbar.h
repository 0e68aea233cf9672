#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/math/rect.h>
#include <Vantor/system/timer.h>
#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// A bar with two arrow buttons and a thumb that holds an integer within a range. Holding the mouse
// on an arrow or on the track repeats its step every 50 ms; the thumb follows a drag.
class VANTOR_API ScrollBar : public Widget {
 public:
  enum Elements : std::uint8_t {
    Elt_None  = 0,
    Elt_Inc   = 1,  // the arrow at the end: down or right
    Elt_Dec   = 2,  // the arrow at the start: up or left
    Elt_Cen   = 4,  // the thumb
    Elt_Space = 8,  // the track between the arrows
    Elt_IncL  = 16,
    Elt_DecL  = 32,
  };

  explicit ScrollBar(Orientation ori);
  ~ScrollBar() override;

  Signal<void(Orientation)> onOrientationChanged;
  Signal<void(int)> onValueChanged;

  void setOrientation(Orientation ori);
  Orientation orientation() const { return orient; }

  void setRange(int min, int max);
  std::int64_t range() const { return std::int64_t(rmax) - rmin; }
  int minValue() const { return rmin; }
  int maxValue() const { return rmax; }

  void setValue(int v);
  int value() const { return mValue; }

  void setSmallStep(int s);
  int smallStep() const { return mSmallStep; }
  void setLargeStep(int s);
  int largeStep() const { return mLargeStep; }

  void setCentralButtonSize(int s);
  int centralButtonSize() const { return cenBtnSize; }
  int centralAreaSize() const;

  void hideArrowButtons();
  void showArrawButtons();

  // The elements the style shows, masked by those the bar allows.
  Elements visibleElements() const;
  // In widget coordinates; the empty rectangle for an element that is not shown.
  Rect elementRect(Elements e) const;
  // The element under a point in widget coordinates, bounds included.
  Elements elementAt(const Point& p) const;

 protected:
  void paintEvent(PaintEvent& e) override;
  void resizeEvent(SizeEvent& e) override;
  void mouseDownEvent(MouseEvent& e) override;
  void mouseDragEvent(MouseEvent& e) override;
  void mouseUpEvent(MouseEvent& e) override;
  void mouseWheelEvent(MouseEvent& e) override;
  void polishEvent(PolishEvent& e) override;

 private:
  Timer timer;
  std::int32_t rmin       = 0;
  std::int32_t rmax       = 100;
  std::int32_t mSmallStep = 10;
  std::int32_t mLargeStep = 20;
  std::int32_t mValue     = 0;
  std::int32_t cenBtnSize = 40;
  Orientation orient      = Horizontal;
  Elements eltMask        = Elements(Elt_Inc | Elt_Dec | Elt_Cen);
  Elements pressed        = Elt_None;
  Point mpos;

  void processPress();
  // Steps are added in 64 bits and clamped, so no range or step overflows.
  void setValue64(std::int64_t v);
  void applyOrientation(Orientation ori);
  // The track's start and length along the bar, and the thumb's.
  void geometry(int& spaceStart, int& spaceLen, int& thumbStart, int& thumbLen) const;
  int along(const Point& p) const { return orient == Horizontal ? p.x : p.y; }
  Rect alongRect(int start, int len) const;
};

}  // namespace Vantor
