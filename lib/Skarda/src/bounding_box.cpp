/*
 * Reads and writes boxes as plain sequences of vectors, and derives an axis-aligned box from an
 * oriented one. An oriented box is stored as centre, three axes, half widths and a 16-bit child
 * count, followed by its children in the same form, so loading and saving recurse and must keep
 * the same field order.
 */
#include <skarda/bounding_box.h>
#include <skarda/errors.h>
#include <skarda/stream.h>

#include <algorithm>
#include <limits>
#include <string>

namespace skarda {
void AxisAlignedBoundingBox::load(Read* r) {
  min = r->read_vec3();
  max = r->read_vec3();
}

void AxisAlignedBoundingBox::save(Write* w) const {
  w->write_vec3(min);
  w->write_vec3(max);
}

void OrientedBoundingBox::load(Read* r) {
  load_nested(r, 0);
}

void OrientedBoundingBox::load_nested(Read* r, std::size_t depth) {
  // The outermost box has depth 0, so 64 levels below it load and the next one throws, which
  // bounds the recursion.
  if (depth > max_depth)
    throw ParserError("OrientedBoundingBox", "nested deeper than " + std::to_string(max_depth) + " levels");

  center     = r->read_vec3();
  axes[0]    = r->read_vec3();
  axes[1]    = r->read_vec3();
  axes[2]    = r->read_vec3();
  half_width = r->read_vec3();

  const std::uint16_t count = r->read_ushort();
  const std::size_t left    = r->remaining();
  // Division avoids any overflow: with 619 bytes left at most 9 children pass, and 10 throw before
  // the vector is resized.
  if (count > left / min_child_size)
    throw ParserError("OrientedBoundingBox", std::to_string(count) + " children announced with only " +
                                                 std::to_string(left) + " bytes left");

  children.clear();
  children.resize(count);
  for (auto& child : children) child.load_nested(r, depth + 1);
}

void OrientedBoundingBox::save(Write* w) const {
  w->write_vec3(center);
  for (const auto& axis : axes) w->write_vec3(axis);
  w->write_vec3(half_width);
  w->write_ushort(static_cast<std::uint16_t>(children.size()));
  for (const auto& child : children) child.save(w);
}

AxisAlignedBoundingBox OrientedBoundingBox::as_bbox() const {
  constexpr float hi = std::numeric_limits<float>::max();
  // Starts inside out, so the first corner replaces both bounds.
  AxisAlignedBoundingBox box{{hi, hi, hi}, {-hi, -hi, -hi}};
  for (float sx : {-1.0f, 1.0f}) {
    for (float sy : {-1.0f, 1.0f}) {
      for (float sz : {-1.0f, 1.0f}) {
        // One of the eight sign combinations. With unit axes, centre 0 and half widths (1, 2, 3),
        // the corners span (-1, -2, -3) to (1, 2, 3).
        const Vec3 corner = center + axes[0] * (sx * half_width.x) + axes[1] * (sy * half_width.y) +
                            axes[2] * (sz * half_width.z);
        for (int i = 0; i < 3; ++i) {
          box.min[i] = std::min(box.min[i], corner[i]);
          box.max[i] = std::max(box.max[i], corner[i]);
        }
      }
    }
  }
  return box;
}
}  // namespace skarda
