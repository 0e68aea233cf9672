#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <cstdint>

namespace Vantor {

class Widget;

// Knows how many items a data set has and makes, recycles and removes one widget per item. Whoever
// calls createView or update takes the returned widget into its tree; the delegate keeps none.
class VANTOR_API ListDelegate {
 public:
  enum Role : std::uint8_t {
    R_Default     = 0,
    R_ListBoxView = 1,  // the view inside a closed combo box
    R_ListBoxItem = 2,  // an item of a drop-down list
    R_ListItem    = 3,  // an item of a list view
    R_Count       = 4,
  };

  ListDelegate();
  ListDelegate(const ListDelegate&)            = delete;
  ListDelegate& operator=(const ListDelegate&) = delete;
  virtual ~ListDelegate();

  // Every view must be rebuilt.
  Signal<void()> invalidateView;
  // The data changed in place; views may be reused.
  Signal<void()> updateView;
  Signal<void(std::size_t)> onItemSelected;
  Signal<void(std::size_t, Widget*)> onItemViewSelected;

  virtual std::size_t size() const = 0;
  // The role is a hint the base does not use.
  virtual Widget* createView(std::size_t position, Role role);
  virtual Widget* createView(std::size_t position) = 0;
  // Deletes the view once no event dispatch holds it.
  virtual void removeView(Widget* view, std::size_t position);
  virtual Widget* update(Widget* view, std::size_t position);
};

}  // namespace Vantor
