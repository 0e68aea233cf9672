// A text popped for a native or for MOVS is read through the record its reference was pushed
// with. That record may have no other owner left by then (the current instance changed since the
// push); the text must still be there when it is read.
#include <skarda/vm.h>
#include <skarda_kit/vm_fixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using skarda::DaedalusOpcode;
using skarda_kit::ScriptBuilder;
using Type = skarda::DaedalusDataType;

TEST(VmTextOwner, APoppedMemberTextOutlivesItsLastOwner) {
  struct Case {
    const char* label;
    bool through_movs;  // stored by MOVS instead of handed to an external
  };
  for (const Case c : {Case{"external", false}, Case{"MOVS", true}}) {
    SCOPED_TRACE(c.label);
    ScriptBuilder s;
    skarda_kit::declare_record_class(s);
    s.string_var("OUT");
    s.external("TAKE", Type::VOID, {{"TEXT", Type::STRING}});
    s.external("FORGET", Type::VOID, {});
    s.function("MAIN");
    auto& a = s.code();
    // SELF's record becomes the current instance and SELF lets go of it; the member is pushed
    // through the record, then the current instance becomes OTHER's (none): the pushed
    // reference is the record's last owner.
    a.label("MAIN").gmovi("SELF").be("FORGET").pushv("C_REC.NAME").gmovi("OTHER");
    if (c.through_movs)
      a.pushv("OUT").op(DaedalusOpcode::MOVS);
    else
      a.be("TAKE");
    a.op(DaedalusOpcode::RSR);
    auto script = s.load();
    skarda_kit::bind_record_class(script);
    skarda_kit::ProbeVm vm(std::move(script));
    std::string seen;
    vm.register_external("TAKE", [&seen](std::string_view text) { seen = std::string(text); });
    vm.register_external("FORGET", [&vm] { vm.symbol("SELF").set_instance(nullptr); });
    auto record = std::make_shared<skarda_kit::VmRecord>();
    record->bind_to(vm.symbol("SELF").index());
    record->name = "a name longer than the short-string buffer";
    vm.symbol("SELF").set_instance(std::move(record));
    vm.call("MAIN");
    EXPECT_EQ(c.through_movs ? vm.symbol("OUT").get_string() : seen,
              "a name longer than the short-string buffer");
    EXPECT_EQ(vm.stack_count(), 0u);
  }
}
}  // namespace
