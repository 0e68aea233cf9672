#pragma once

#include <Vantor/system/systemapi.h>

#include <cstdint>

namespace Vantor {

// The state a widget shows; the style reads it when it draws the widget.
struct WidgetState {
  enum ButtonType : std::uint8_t {
    T_PushButton      = 0,
    T_ToolButton      = 1,
    T_FlatButton      = 2,
    T_CheckableButton = 3,
  };
  enum CheckState : std::uint8_t {
    Unchecked        = 0,
    Checked          = 1,
    PartiallyChecked = 2,
  };
  enum EchoMode : std::uint8_t {
    Normal   = 0,
    NoEcho   = 1,
    Password = 2,
  };

  bool disabled      = false;
  bool focus         = false;
  bool moveOver      = false;
  bool visible       = true;
  CursorShape cursor = CursorShape::Arrow;
  ButtonType button  = T_PushButton;
  bool pressed       = false;
  CheckState checked = Unchecked;
  bool editable      = true;
  EchoMode echo      = Normal;
};

}  // namespace Vantor
