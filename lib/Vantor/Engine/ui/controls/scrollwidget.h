#pragma once

#include <Vantor/ui/controls/scrollbar.h>
#include <Vantor/ui/layout.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

// A scroll area: the content (`centralWidget`) sits in a viewport that clips it, and each layout
// pass decides which of the two bars are needed, sizes the content and gives the bars their ranges.
class VANTOR_API ScrollWidget : public Widget {
 public:
  enum ScrollViewMode : std::uint8_t {
    AlwaysOff = 0,
    AsNeed    = 1,
    AlwaysOn  = 2,
  };

  ScrollWidget();
  explicit ScrollWidget(Orientation ori);
  ~ScrollWidget() override;

  Widget& centralWidget() { return cen; }
  const Widget& centralWidget() const { return cen; }

  // The content's layout, not the scroll widget's own.
  void setLayout(Orientation ori);
  Orientation layoutOrientation() const { return cenLay->orientation(); }

  void hideScrollBars();
  void setScrollBarsVisible(bool h, bool v);

  void setVscrollViewMode(ScrollViewMode m);
  void setHscrollViewMode(ScrollViewMode m);
  ScrollViewMode vscrollViewMode() const { return vert; }
  ScrollViewMode hscrollViewMode() const { return hor; }

  void scrollAfterEndH(bool e);
  void scrollBeforeBeginH(bool e);
  void scrollAfterEndV(bool e);
  void scrollBeforeBeginV(bool e);
  bool hasScrollAfterEndH() const { return scAfterEndH; }
  bool hasScrollBeforeBeginH() const { return scBeforeBeginH; }
  bool hasScrollAfterEndV() const { return scAfterEndV; }
  bool hasScrollBeforeBeginV() const { return scBeforeBeginV; }

  void scrollH(int v);
  void scrollV(int v);
  int scrollH() const;
  int scrollV() const;

  ScrollBar& scrollBarH() { return sbH; }
  ScrollBar& scrollBarV() { return sbV; }
  Widget& viewport() { return helper; }

 protected:
  void mouseWheelEvent(MouseEvent& e) override;
  void mouseMoveEvent(MouseEvent& e) override;

  // The size the content asks for; by default its children's measure, at least as wide (or high,
  // for a horizontal layout) as the scroll widget.
  virtual Size contentAreaSize();

 private:
  struct Central : Widget {
    using Widget::implAddWidget;
    using Widget::setSizeHint;
  };
  class BoxLayout : public LinearLayout {
   public:
    BoxLayout(ScrollWidget* sc, Orientation ori) : LinearLayout(ori), sc(sc) {}
    void applyLayout() override;
    ScrollWidget* sc;
  };
  class ProxyLayout : public Layout {
   public:
    explicit ProxyLayout(ScrollWidget* sc) : sc(sc) {}
    void applyLayout() override;
    ScrollWidget* sc;
  };

  Central cen;
  Widget helper;
  ScrollBar sbH{Horizontal};
  ScrollBar sbV{Vertical};
  ScrollViewMode vert = AsNeed;
  ScrollViewMode hor  = AsNeed;
  BoxLayout* cenLay   = nullptr;
  bool scAfterEndH    = false;
  bool scBeforeBeginH = false;
  bool scAfterEndV    = true;
  bool scBeforeBeginV = false;
  bool layoutBusy     = false;

  void recalcLayout();
  bool decide(bool last);
  void place(bool showH, bool showV, const Rect& p);
  Size measure(bool fill) const;

  // The list view edits the content in batches and lays out once at the end.
  friend class ListView;
};

}  // namespace Vantor
