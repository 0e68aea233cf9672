#pragma once

#include <Vantor/ui/controls/button.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// A checkable button painted as a check box beside its title.
class VANTOR_API CheckBox : public Button {
 public:
  CheckBox();

 protected:
  void paintEvent(PaintEvent& e) override;
};

}  // namespace Vantor
