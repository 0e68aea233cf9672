#include <skarda/cutscene_library.h>
#include <skarda/vobs/camera.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/record_links.h>
#include <skarda/world/vob.h>

#include <utility>
#include <variant>

namespace skarda::detail {
namespace {
// Called from destructors too, where `record`'s dynamic type is the class being destroyed, so only
// the fields that are still alive are seen.
template <typename Visit>
void visit_links(Object& record, Visit&& visit) {
  if (auto* vob = dynamic_cast<VirtualObject*>(&record)) {
    for (auto& child : vob->children) visit(child);
    if (auto* trigger = dynamic_cast<VTrigger*>(vob)) {
      visit(trigger->s_other_vob);
    } else if (auto* npc = dynamic_cast<VNpc*>(vob)) {
      visit(npc->carry_vob);
      visit(npc->enemy);
      for (auto& item : npc->items) visit(item);
      for (auto& slot : npc->slots)
        if (slot != nullptr) visit(slot->item);
    } else if (auto* container = dynamic_cast<VContainer*>(vob)) {
      for (auto& item : container->s_items) visit(item);
    } else if (auto* camera = dynamic_cast<VCutsceneCamera*>(vob)) {
      for (auto& key : camera->trajectory_frames) visit(key);
      for (auto& key : camera->target_frames) visit(key);
    }
    return;
  }
  if (auto* block = dynamic_cast<CutsceneBlock*>(&record)) {
    if (auto* nested = std::get_if<std::shared_ptr<CutsceneBlock>>(&block->block)) visit(*nested);
    if (auto* context = dynamic_cast<CutsceneContext*>(block)) {
      visit(context->stage);
      visit(context->alt_stage);
    }
  }
}
}  // namespace

void list_links(Object& record, std::vector<const Object*>& out) {
  visit_links(record, [&out](const auto& link) {
    if (link != nullptr) out.push_back(link.get());
  });
}

void take_links(Object& record, std::vector<std::shared_ptr<Object>>& out) {
  visit_links(record, [&out](auto& link) {
    if (link != nullptr) out.push_back(std::move(link));
  });
}

// Member-wise release would recurse once per link of a chain, and a file makes chains as long as
// it has records; here each record that only the work list holds gives up its links first.
void release_records(std::vector<std::shared_ptr<Object>> doomed) {
  while (!doomed.empty()) {
    std::shared_ptr<Object> next = std::move(doomed.back());
    doomed.pop_back();
    if (next != nullptr && next.use_count() == 1) take_links(*next, doomed);
  }
}

void release_links_of(Object& record) {
  std::vector<std::shared_ptr<Object>> doomed;
  take_links(record, doomed);
  if (!doomed.empty()) release_records(std::move(doomed));
}
}  // namespace skarda::detail
