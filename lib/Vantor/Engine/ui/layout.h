#pragma once

#include <Vantor/ui/sizepolicy.h>
#include <Vantor/utility/export.h>

#include <cstddef>

namespace Vantor {

class Widget;

// Places the children of the one widget it is bound to. The base layout leaves them where they are.
class VANTOR_API Layout {
 public:
  Layout();
  Layout(const Layout&)            = delete;
  Layout& operator=(const Layout&) = delete;
  virtual ~Layout();

  std::size_t count() const;
  // Requires a bound layout and i < count().
  Widget* at(std::size_t i);
  // The index of w among the owner's children, or the all-ones value when it is not one of them.
  std::size_t find(Widget* w) const;

  Widget* takeWidget(std::size_t i);
  Widget* takeWidget(Widget* w);

  virtual void applyLayout();

 protected:
  Widget* owner() { return w; }
  const Widget* owner() const { return w; }

 private:
  Widget* w = nullptr;

  void bind(Widget* owner);

  friend class Widget;
};

// Lines the owner's visible children up along one axis by their size hints and policies.
class VANTOR_API LinearLayout : public Layout {
 public:
  explicit LinearLayout(Orientation ori);

  Orientation orientation() const { return ori; }

  void applyLayout() override;

  // The placement without a layout object, for widgets that lay out a child's children themselves.
  static void applyLayout(Widget& w, Orientation ori);

 private:
  Orientation ori;

  template <bool vertical>
  static void implApplyLayout(Widget& w);
};

}  // namespace Vantor
