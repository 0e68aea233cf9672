#pragma once
#include <skarda_kit/archive_writer.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skarda_kit {
/// The save-game flags of a message: high priority, in use, deleted.
using MessageFlags = std::array<bool, 3>;

/// A spoken line's message; the three flags are written only into saved games.
ArchiveObjectNode message_object(std::uint32_t index, std::uint32_t sub_type, const std::string& text,
                                 const std::string& sound, bool save,
                                 MessageFlags flags = {true, false, true});
ArchiveObjectNode atomic_block_object(std::uint32_t index, ArchiveObjectNode message);
/// A block: name, sub-block count (1 unless overridden), start and its one content object.
ArchiveObjectNode block_object(std::uint32_t index, const std::string& name, ArchiveObjectNode content,
                               std::int32_t count = 1, std::string class_name = "zCCSBlock");
/// A dialogue line as the library holds it: block, atomic block, message, at indices
/// `index` to `index` + 2. The text is the name followed by " text", the sound the name and ".WAV".
ArchiveObjectNode line_object(std::uint32_t index, const std::string& name, bool save);

/// Cut-scene properties with a value in every field; `name` becomes the cut-scene's name.
ArchiveObjectNode props_object(std::uint32_t index, const std::string& name);

/// A cut-scene context: the block part, then the properties, the role counts 2 and 3, the two
/// characters (null objects unless set), is-cutscene true, reference 4, actual block 5, the two
/// stage objects (null unless set) and was-triggered true.
struct ContextFixture {
  std::uint32_t index = 1;
  std::string name    = "CONTEXT";
  std::optional<ArchiveObjectNode> content;  ///< a line at index + 10 when unset
  std::optional<ArchiveObjectNode> props;    ///< properties at index + 20 when unset
  std::optional<ArchiveObjectNode> npc;
  std::optional<ArchiveObjectNode> main_role;
  std::optional<ArchiveObjectNode> alt_stage;
  std::optional<ArchiveObjectNode> stage;
  bool save               = false;
  std::string object_name = "%";
};
ArchiveObjectNode context_object(const ContextFixture& context);
/// The default context at `index`, stored under `object_name`.
ArchiveObjectNode context_object(std::uint32_t index, const std::string& object_name, bool save);

/// The library: its item count (the number of entries unless overridden), then the entries.
ArchiveObjectNode library_object(std::uint32_t index, std::vector<ArchiveObjectNode> entries,
                                 std::optional<std::int32_t> count = std::nullopt);
/// A document of one top-level object with the save flag as given.
ArchiveDocument one_object_document(ArchiveEncoding encoding, ArchiveObjectNode object, bool save = false);
}  // namespace skarda_kit
