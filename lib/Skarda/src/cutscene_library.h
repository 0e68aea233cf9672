#pragma once
#include <skarda/object.h>

#include <memory>

namespace skarda {
// The dialogue cutscene library and the cutscene records. They read no fields of their own yet.

class CutsceneBlock : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSBlock;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class Cutscene : public CutsceneBlock {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCutscene;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class CutsceneContext : public Cutscene {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSCutsceneContext;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class ConversationMessageEvent : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMsgConversation;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class CutsceneAtomicBlock : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSAtomicBlock;

  /// A new block already holds an empty message.
  std::shared_ptr<ConversationMessageEvent> message = std::make_shared<ConversationMessageEvent>();

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class CutsceneLibrary : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSLib;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class CutsceneProps : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSProps;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
