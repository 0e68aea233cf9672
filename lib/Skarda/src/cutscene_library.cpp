/*
 * Loads cutscene blocks and their messages from an archive and finds them by name. The library
 * reads its blocks one after another; each block reads its content through the archive, which may
 * load further blocks, down to an atomic block with a message. A list kept per thread records the
 * blocks being loaded, so that none becomes its own content. The library sorts its blocks once all
 * are read, and the lookup depends on that order. Fields are read in stored order, so the read
 * calls must not be rearranged.
 */
#include <skarda/archive.h>
#include <skarda/cutscene_library.h>
#include <skarda/errors.h>
#include <skarda/logger.h>
#include <skarda/vobs/npc.h>
#include <skarda/world/count_limit.h>
#include <skarda/world/record_links.h>

#include <algorithm>
#include <string>
#include <utility>

namespace skarda {
namespace {
constexpr const char* logger_name = "CutsceneLibrary";

/// The blocks whose load is running on this thread, with the archive each reads from. The archive
/// caches an object before it loads, so a reference inside a block's own subtree names the block
/// itself; taking it as content would make the block its own descendant.
thread_local std::vector<std::pair<const ReadArchive*, const CutsceneBlock*>> t_open_blocks;

// Registers a block for the length of a scope, so an exception during loading removes it too.
// Scopes nest, which is why the last entry is the right one to pop.
class OpenBlock {
 public:
  OpenBlock(const ReadArchive& r, const CutsceneBlock& block) { t_open_blocks.emplace_back(&r, &block); }
  ~OpenBlock() { t_open_blocks.pop_back(); }
  OpenBlock(const OpenBlock&)            = delete;
  OpenBlock& operator=(const OpenBlock&) = delete;

  static bool contains(const ReadArchive& r, const Object* obj) {
    // The archive is part of the match, so a block open in another archive does not count. An
    // object that is no block casts to null, which is never registered.
    return std::find(t_open_blocks.begin(), t_open_blocks.end(),
                     std::pair<const ReadArchive*, const CutsceneBlock*>(
                         &r, dynamic_cast<const CutsceneBlock*>(obj))) != t_open_blocks.end();
  }
};
}  // namespace

// A block may hold, by reference, a block read before it, and that one another: the chain is as
// long as the file has blocks, and so are chains of contexts staged on each other; both are
// released without recursion.
CutsceneBlock::~CutsceneBlock() {
  detail::release_links_of(*this);
}

// Needed besides the base destructor: by the time that one runs, the members of this class, the
// two stages among them, are already destroyed.
CutsceneContext::~CutsceneContext() {
  detail::release_links_of(*this);
}

void ConversationMessageEvent::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  type = r.read_enum();
  // The flags sit between type and text in saved games; elsewhere they are not read and keep their
  // values.
  if (r.is_save_game()) {
    high_priority = r.read_bool();
    used          = r.read_bool();
    deleted       = r.read_bool();
  }
  text = r.read_string();
  name = r.read_string();
}

void CutsceneAtomicBlock::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  message = r.read_object<ConversationMessageEvent>(version);
}

void CutsceneBlock::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  // Must come before the content is read and last until the end. If A holds B and B refers back to
  // A, A is still listed while B loads, so B drops the reference and A keeps B.
  const OpenBlock open(r, *this);

  name                     = r.read_string();
  const std::int32_t count = r.read_int();
  (void)r.read_float();  // where the sub-block starts; one block always starts at 0

  if (count != 1)
    throw ParserError(logger_name,
                      "expected only one block but got " + std::to_string(count) + " for " + name);

  // Read without an expected type, since either kind of block may follow; the type is sorted out
  // below.
  auto sub = r.read_object(version);
  if (sub != nullptr && OpenBlock::contains(r, sub.get())) {
    Logger::log(LogLevel::WARNING, logger_name, "Block %s holds a block whose load is still running; dropped",
                name.c_str());
    sub = nullptr;
  }

  if (sub == nullptr) {
    // An entry that yields nothing leaves no content, like a null nested block.
    block = std::shared_ptr<CutsceneBlock>();
  } else if (sub->get_object_type() == ObjectType::zCCSAtomicBlock) {
    block = std::static_pointer_cast<CutsceneAtomicBlock>(std::move(sub));
  } else if (sub->get_object_type() == ObjectType::zCCSBlock) {
    // The type has to match exactly: a Cutscene or CutsceneContext reports its own type and ends
    // in the error below.
    block = std::static_pointer_cast<CutsceneBlock>(std::move(sub));
  } else {
    throw ParserError(logger_name,
                      "Unexpected block type: " + std::to_string(static_cast<int>(sub->get_object_type())) +
                          " for " + name);
  }
}

// Walks down in a loop, so a long chain of blocks costs no stack. Null also comes back when the
// atomic block itself has no message.
std::shared_ptr<ConversationMessageEvent> CutsceneBlock::get_message() const {
  const CutsceneBlock* at = this;
  for (;;) {
    if (const auto* atomic = std::get_if<0>(&at->block))
      return *atomic != nullptr ? (*atomic)->message : nullptr;
    const auto& nested = std::get<1>(at->block);
    if (nested == nullptr) return nullptr;
    at = nested.get();
  }
}

void CutsceneBlock::set_message(std::shared_ptr<ConversationMessageEvent> msg) {
  CutsceneBlock* at = this;
  for (;;) {
    if (auto* atomic = std::get_if<0>(&at->block)) {
      if (*atomic != nullptr) (*atomic)->message = std::move(msg);
      return;
    }
    const auto& nested = std::get<1>(at->block);
    if (nested == nullptr) return;
    at = nested.get();
  }
}

Cutscene::Cutscene() {
  // Replaces the atomic block the base class made. The new nested block has an atomic block of its
  // own, so get_message finds an empty message one level down.
  block = std::make_shared<CutsceneBlock>();
}

void Cutscene::load(ReadArchive& r, GameVersion version) {
  CutsceneBlock::load(r, version);
}

void CutsceneProps::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  name                    = r.read_string();
  global                  = r.read_bool();
  loop                    = r.read_bool();
  has_to_be_triggered     = r.read_bool();
  distance                = r.read_float();
  range                   = r.read_float();
  locked_block_count      = r.read_int();
  run_behaviour           = r.read_enum();
  run_behaviour_value     = r.read_int();
  stage_name              = r.read_string();
  script_function_on_stop = r.read_string();
}

void CutsceneContext::load(ReadArchive& r, GameVersion version) {
  Cutscene::load(r, version);
  props          = r.read_object<CutsceneProps>(version);
  role_count     = r.read_int();
  role_vob_count = r.read_int();
  // Kept as a weak pointer, as is the main role: either expires unless something else owns the
  // character.
  npc            = r.read_object<VNpc>(version);
  main_role      = r.read_object<VNpc>(version);
  is_cutscene    = r.read_bool();
  reference      = r.read_int();
  actual_block   = r.read_int();
  // No type is asked for, so the stages may be objects of any class.
  alt_stage      = r.read_object(version);
  stage          = r.read_object(version);
  was_triggered  = r.read_bool();
}

void CutsceneLibrary::load(ReadArchive& r, GameVersion version) {
  Object::load(r, version);
  const std::int32_t count = r.read_int();
  // Blocks already present are kept, and the new ones are appended to them.
  blocks.reserve(blocks.size() + detail::reservable(r, count));
  for (detail::EntryLoop loop(r, count); loop.next();) {
    auto block = r.read_object<CutsceneBlock>(version);
    if (block == nullptr) {
      Logger::log(LogLevel::WARNING, logger_name, "Item %d holds no block; dropped",
                  static_cast<int>(loop.index()));
      // A null entry would be dereferenced by the sort below and by the lookup.
      continue;
    }
    blocks.push_back(std::move(block));
  }

  // Covers old and new blocks alike. Blocks of equal name end up in no particular order, and the
  // lookup returns the first of them. Adding or renaming a block later requires sorting again.
  std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
}

std::shared_ptr<CutsceneBlock> CutsceneLibrary::block_by_name(std::string_view name) const {
  const auto it = std::lower_bound(blocks.begin(), blocks.end(), name,
                                   [](const auto& block, std::string_view n) { return block->name < n; });
  // The search gives the first name not below the wanted one: with "A" and "C" stored, "B" lands
  // on "C" and is rejected here, while "D" lands on the end.
  if (it == blocks.end() || (*it)->name != name) return nullptr;
  return *it;
}
}  // namespace skarda
