/*
 * Composes cut-scene archive trees from the inside out: a message goes into an atomic block, that
 * into a block, and a context starts as a block and gains further fields. Children are passed by
 * value and moved into their parent. The order of the add calls is part of the layout, so fields
 * must not be rearranged. Callers choose the object indices, and nothing here checks that they are
 * unique.
 */
#include <skarda_kit/cutscene_writer.h>

namespace skarda_kit {
namespace {
using E = ArchiveEntry;
}

ArchiveObjectNode message_object(std::uint32_t index, std::uint32_t sub_type, const std::string& text,
                                 const std::string& sound, bool save, MessageFlags flags) {
  auto node = archive_object("oCMsgConversation:oCNpcMessage:zCEventMessage", index);
  node.add(E::enumeration("subType", sub_type));
  // The flags sit between subType and text, so a reader expecting the saved form of an unsaved
  // message meets text where highPriority should be.
  if (save) {
    node.add(E::boolean("highPriority", flags[0]))
        .add(E::boolean("inUse", flags[1]))
        .add(E::boolean("deleted", flags[2]));
  }
  node.add(E::string("text", text)).add(E::string("name", sound));
  return node;
}

ArchiveObjectNode atomic_block_object(std::uint32_t index, ArchiveObjectNode message) {
  auto node = archive_object("zCCSAtomicBlock", index);
  node.add(std::move(message));
  return node;
}

// `count` is only the stored number: a count of 3 still comes with a single content object.
ArchiveObjectNode block_object(std::uint32_t index, const std::string& name, ArchiveObjectNode content,
                               std::int32_t count, std::string class_name) {
  auto node = archive_object(std::move(class_name), index);
  node.add(E::string("blockName", name))
      .add(E::integer("numOfBlocks", count))
      .add(E::floating("subBlock0", 0));
  node.add(std::move(content));
  return node;
}

// Index 5 and name "A" give block 5, atomic block 6 and message 7, with the text "A text" and the
// sound "A.WAV".
ArchiveObjectNode line_object(std::uint32_t index, const std::string& name, bool save) {
  return block_object(
      index, name,
      atomic_block_object(index + 1, message_object(index + 2, 0, name + " text", name + ".WAV", save)));
}

ArchiveObjectNode props_object(std::uint32_t index, const std::string& name) {
  auto node = archive_object("zCCSProps", index);
  node.add(E::string("name", name))
      .add(E::boolean("globalCutscene", true))
      .add(E::boolean("csLoop", false))
      .add(E::boolean("hasToBeTriggerd", true))
      .add(E::floating("distance", 1.5f))
      .add(E::floating("range", 2.5f))
      .add(E::integer("numLockedBlocks", 3))
      .add(E::enumeration("runBehaviour", 2))
      .add(E::integer("runBehaviourValue", 4))
      .add(E::string("StageName", "STAGE"))
      .add(E::string("scriptFuncOnStop", "ON_STOP"));
  return node;
}

ArchiveObjectNode context_object(const ContextFixture& c) {
  // By default context 1 uses the indices 1, 11, 12, 13 and 21, so contexts sharing a document
  // must be numbered to keep such sets apart. Objects supplied in the fixture keep the indices
  // they were built with, and `save` reaches only the default line, not a supplied `content`.
  auto node =
      block_object(c.index, c.name, c.content ? *c.content : line_object(c.index + 10, c.name, c.save), 1,
                   "zCCSCutsceneContext:zCCutscene:zCCSBlock");
  // block_object takes no object name, so it is set afterwards.
  node.object_name = c.object_name;
  node.add(c.props ? *c.props : props_object(c.index + 20, c.name));
  node.add(E::integer("numOfRoles", 2)).add(E::integer("numOfRoleVobs", 3));
  node.add(c.npc ? *c.npc : archive_null());
  node.add(c.main_role ? *c.main_role : archive_null("mainRoleVob"));
  node.add(E::boolean("isCutscene", true)).add(E::integer("reference", 4)).add(E::integer("actualBlock", 5));
  node.add(c.alt_stage ? *c.alt_stage : archive_null("alt_stage"));
  node.add(c.stage ? *c.stage : archive_null("stage"));
  node.add(E::boolean("wasTriggered", true));
  return node;
}

ArchiveObjectNode context_object(std::uint32_t index, const std::string& object_name, bool save) {
  ContextFixture c;
  c.index       = index;
  c.save        = save;
  c.object_name = object_name;
  return context_object(c);
}

ArchiveObjectNode library_object(std::uint32_t index, std::vector<ArchiveObjectNode> entries,
                                 std::optional<std::int32_t> count) {
  auto node = archive_object("zCCSLib", index);
  // An override changes only the stored number; the entries below are all added regardless.
  node.add(E::integer("NumOfItems", count.value_or(static_cast<std::int32_t>(entries.size()))));
  for (auto& e : entries) node.add(std::move(e));
  return node;
}

// `save` sets only the header line. The object must have been built with the same flag, or the
// header and the message's fields disagree.
ArchiveDocument one_object_document(ArchiveEncoding encoding, ArchiveObjectNode object, bool save) {
  ArchiveDocument doc;
  doc.encoding = encoding;
  doc.save     = save ? "saveGame 1" : "saveGame 0";
  doc.add(std::move(object));
  return doc;
}
}  // namespace skarda_kit
