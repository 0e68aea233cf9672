/*
 * Builds ready-made archive trees for tests and benchmarks. The chosen encoding is only stored in
 * the document; the tree is the same for all of them. Nodes are passed to `add` by value, so each
 * object is completed before it joins its parent.
 */
#include <skarda_kit/archive_samples.h>

namespace skarda_kit {
namespace {
// The index decides every varying field, so an expected value can be computed: object 7 is a
// "zCVobSpot:zCVob" with range 10.5 and `showVisual` false.
ArchiveObjectNode small_object(std::uint32_t index) {
  auto obj = archive_object(index % 2 == 0 ? "zCVob" : "zCVobSpot:zCVob", index, "obj", 0xCC00);
  obj.add(ArchiveEntry::string("vobName", "OBJECT_" + std::to_string(index)))
      .add(ArchiveEntry::integer("count", static_cast<std::int32_t>(index)))
      .add(ArchiveEntry::floating("range", 1.5f * static_cast<float>(index % 100)))
      .add(ArchiveEntry::boolean("showVisual", index % 3 == 0))
      .add(ArchiveEntry::vec3("trafoOSToWSPos", 1.25f, -2.5f, static_cast<float>(index % 1000)));
  return obj;
}
}  // namespace

ArchiveDocument sample_archive(ArchiveEncoding encoding) {
  ArchiveDocument doc;
  doc.encoding = encoding;
  doc.date     = "1.2.2003 4:05:06";
  doc.user     = "sample";

  auto visual = archive_object("zCDecal", 3, "visual");
  visual.add(ArchiveEntry::string("name", "DECAL.TGA")).add(ArchiveEntry::vec2("decalDim", 2, 3));

  auto child = archive_object("oCItem:zCVob", 2, "child", 0x3001);
  child.add(ArchiveEntry::bbox("bbox3DWS", {-1, -2, -3, 4, 5, 6}))
      .add(ArchiveEntry::mat3("trafoOSToWSRot", {1, 0, 0, 0, 1, 0, 0, 0, 1}))
      .add(visual)
      .add(archive_null("ai"));

  auto unknown = archive_object("zCSomethingElse", 4);
  // 515 is 0x0203, two different bytes, so a swapped read would show up as 770.
  unknown.add(ArchiveEntry::word("w", 515)).add(ArchiveEntry::raw("blob", {std::byte(1), std::byte(2)}));

  auto root = archive_object("oCWorld:zCWorld", 1, "VobTree", 0xFC01);
  // The reference added below repeats index 2, the index of `child`, which comes before it in the
  // tree.
  root.add(ArchiveEntry::integer("childs", 3))
      .add(ArchiveEntry::byte("b", 200))
      .add(ArchiveEntry::enumeration("e", 2))
      .add(ArchiveEntry::color("c", 10, 20, 30, 40))
      .add(child)
      .add(archive_reference(2, "again"))
      .add(unknown)
      .add(ArchiveEntry::string("tail", "end of root"));
  doc.add(root);
  return doc;
}

ArchiveDocument many_small_objects(ArchiveEncoding encoding, std::size_t count) {
  ArchiveDocument doc;
  doc.encoding = encoding;
  // Indices start at 1, which leaves 0 to the null object.
  for (std::size_t i = 0; i < count; ++i) doc.add(small_object(static_cast<std::uint32_t>(i + 1)));
  return doc;
}
}  // namespace skarda_kit
