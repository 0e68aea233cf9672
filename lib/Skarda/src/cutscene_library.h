#pragma once
#include <skarda/object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace skarda {
class VNpc;

/// One spoken line: the subtitle and the name of its sound.
class ConversationMessageEvent : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMsgConversation;

  std::uint32_t type = 0;
  std::string text;
  std::string name;
  // Stored in saved games only.
  bool high_priority = false;
  bool used          = false;
  bool deleted       = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(ConversationMessageEvent& obj, ReadArchive& r, GameVersion version) {
    obj.load(r, version);
  }
};

class CutsceneAtomicBlock : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSAtomicBlock;

  /// A new block already holds an empty message; one read from a file may hold none.
  std::shared_ptr<ConversationMessageEvent> message = std::make_shared<ConversationMessageEvent>();
  /// Neither read nor written.
  bool synchronized = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(CutsceneAtomicBlock& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

/// A named block whose content is an atomic block or another block, nested to any depth.
class CutsceneBlock : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSBlock;

  std::string name;
  /// A null nested block stands for no content.
  std::variant<std::shared_ptr<CutsceneAtomicBlock>, std::shared_ptr<CutsceneBlock>> block =
      std::make_shared<CutsceneAtomicBlock>();

  CutsceneBlock() = default;
  /// Releases a chain of nested blocks without recursion, however long: see the source.
  ~CutsceneBlock() override;
  CutsceneBlock(const CutsceneBlock&)            = default;
  CutsceneBlock& operator=(const CutsceneBlock&) = default;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(CutsceneBlock& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }

  /// The message of the atomic block at the bottom of the nesting; null when a level is empty.
  [[nodiscard]] std::shared_ptr<ConversationMessageEvent> get_message() const;
  /// Replaces that message; changes nothing when a level is empty.
  void set_message(std::shared_ptr<ConversationMessageEvent> msg);
};

class Cutscene : public CutsceneBlock {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCutscene;

  /// A new cutscene holds a new nested block rather than an atomic one.
  Cutscene();

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Cutscene& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class CutsceneProps : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSProps;

  std::string name;
  bool global                      = false;
  bool loop                        = false;
  bool has_to_be_triggered         = false;
  float distance                   = 0;
  float range                      = 0;
  std::int32_t locked_block_count  = 0;
  std::uint32_t run_behaviour      = 0;
  std::int32_t run_behaviour_value = 0;
  std::string stage_name;
  std::string script_function_on_stop;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(CutsceneProps& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class CutsceneContext : public Cutscene {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSCutsceneContext;

  std::shared_ptr<CutsceneProps> props;
  std::int32_t role_count     = 0;
  std::int32_t role_vob_count = 0;
  /// Not owned: the characters live in the world.
  std::weak_ptr<VNpc> npc;
  std::weak_ptr<VNpc> main_role;
  bool is_cutscene          = false;
  std::int32_t reference    = 0;
  std::int32_t actual_block = 0;
  std::shared_ptr<Object> alt_stage;
  std::shared_ptr<Object> stage;
  bool was_triggered = false;

  CutsceneContext() = default;
  ~CutsceneContext() override;
  CutsceneContext(const CutsceneContext&)            = default;
  CutsceneContext& operator=(const CutsceneContext&) = default;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(CutsceneContext& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

/// Every spoken line of the game, sorted by name for the lookups that run for each line.
class CutsceneLibrary : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSLib;

  std::vector<std::shared_ptr<CutsceneBlock>> blocks;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  /// The block of exactly this name (bytes compared case-sensitively), or null.
  [[nodiscard]] std::shared_ptr<CutsceneBlock> block_by_name(std::string_view name) const;

  static void parse(CutsceneLibrary& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
