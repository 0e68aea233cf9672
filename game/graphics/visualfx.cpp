#include "visualfx.h"

#include "morrak.h"

#include <skarda/addon/effect_base.h>

VisualFx::VisualFx(const skarda::IEffectBase& src, skarda::DaedalusVm& vm, std::string_view name)
    : dbgName(name) {
  (void)vm;
  if (!src.em_fx_create_s.empty()) emFXCreate = Morrak::inst()->loadVisualFx(src.em_fx_create_s);
}
