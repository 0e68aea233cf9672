/*
 * Swaps the mesh loader of ObjVisual for a lookup in prototypes built in memory, and puts the old
 * loader back on destruction. The loader is a plain function without an object, so it reaches the
 * live shelf through a file-level pointer. A prototype has to be put on the shelf before a visual
 * asks for its name.
 */
#include "modelshelf.h"

#include "characterfixture.h"

#include "graphics/mesh/animation.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/skeleton.h"

#include <skarda/model_script.h>

namespace game_kit {

namespace {
ModelShelf* current = nullptr;
}

// The old loader is saved in the initializer, before the body overwrites it.
ModelShelf::ModelShelf() : previous(ObjVisual::meshSource) {
  current             = this;
  ObjVisual::meshSource = &ModelShelf::find;
}

ModelShelf::~ModelShelf() {
  ObjVisual::meshSource = previous;
  current               = nullptr;
}

const ProtoMesh& ModelShelf::model(const std::string& file, const std::vector<AnimSpec>& anims,
                                   const std::vector<std::string>& nodes, const std::vector<std::string>& attachments) {
  auto e                   = std::make_unique<Entry>();
  const skarda::ModelHierarchy h = namedHierarchy(nodes);
  const std::string base   = file.substr(0, file.find('.'));
  if (!anims.empty()) {
    skarda::ModelScript p;
    for (const auto& a : anims) {
      skarda::MdsAnimation m;
      m.name        = a.name;
      m.next        = a.next;
      m.layer       = a.layer;
      m.flags       = a.flags;
      m.first_frame = 0;
      // Frames count from 0, so 10 frames end at frame 9.
      m.last_frame  = int32_t(a.frames) - 1;
      m.events      = a.events;
      m.sfx         = a.sfx;
      p.animations.push_back(m);
      e->files.add(base + "-" + a.name + ".MAN", PoseModel::man(a, uint32_t(h.nodes.size()), h));
    }
    // The set is built after the loop, when the MAN files of all sequences are in the entry's file
    // system.
    e->anim = std::make_unique<Animation>(p, base, e->files.vfs());
  }
  // The skeleton gets a raw pointer to the animation set, or null without sequences. The entry
  // owns both, which keeps the set alive as long as the prototype.
  auto sk  = std::make_unique<Skeleton>(h, e->anim.get(), file);
  e->proto = std::make_unique<ProtoMesh>(h, std::move(sk), file);
  for (const auto& name : attachments) {
    ProtoMesh::Attach a;
    a.name    = name;
    a.hasNode = e->proto->skeleton->findNode(name, Skeleton::none) != Skeleton::none;
    e->proto->attach.push_back(std::move(a));
  }
  const ProtoMesh& r = *e->proto;
  // Moving the entry moves a pointer, so the reference taken above stays valid. Shelving the same
  // name again destroys the earlier prototype and ends references to it.
  shelf[file]        = std::move(e);
  return r;
}

const ProtoMesh& ModelShelf::mesh(const std::string& file) {
  auto e   = std::make_unique<Entry>();
  e->proto = std::make_unique<ProtoMesh>(skarda::ModelHierarchy{}, nullptr, file);
  const ProtoMesh& r = *e->proto;
  shelf[file]        = std::move(e);
  return r;
}

const ProtoMesh* ModelShelf::find(std::string_view name) {
  if (current == nullptr) return nullptr;
  // Counted before the lookup, so names the shelf lacks are counted too.
  ++current->asked[std::string(name)];
  auto it = current->shelf.find(name);
  return it != current->shelf.end() ? it->second->proto.get() : nullptr;
}

}  // namespace game_kit
