#pragma once

#include <Vantor/ui/controls/listdelegate.h>
#include <Vantor/ui/widget.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vantor_kit {

// One call a delegate received: "create", "update" or "remove", with its position and role (the
// role of "create" only; the others carry R_Default).
struct DelegateCall {
  std::string what;
  std::size_t position            = 0;
  Vantor::ListDelegate::Role role = Vantor::ListDelegate::R_Default;
  const Vantor::Widget* view      = nullptr;
};

// A delegate of `count` items whose views are plain widgets of the given hint; it writes down each
// call and goes through the base behaviour for update and removal.
class CountingDelegate : public Vantor::ListDelegate {
 public:
  explicit CountingDelegate(std::size_t count, Vantor::Size hint = Vantor::Size(50, 20))
      : count(count), hint(hint) {}

  std::size_t count;
  Vantor::Size hint;
  std::vector<DelegateCall> calls;
  int* deaths = nullptr;

  ~CountingDelegate() override;

  std::size_t size() const override { return count; }
  Vantor::Widget* createView(std::size_t position, Role role) override;
  Vantor::Widget* createView(std::size_t position) override;
  void removeView(Vantor::Widget* view, std::size_t position) override;
  Vantor::Widget* update(Vantor::Widget* view, std::size_t position) override;

  std::vector<DelegateCall> callsOf(const std::string& what) const;

 private:
  Role lastRole = R_Default;
};

}  // namespace vantor_kit
