/*
 * Builds boxes from corners, a centre or vertex positions; every assign ends in calcR, so the
 * radius fits the corners just written. Code that edits bbox directly has to call calcR itself. A
 * null pointer or an empty vertex list gives a zero box at the origin with radius 0.
 */
#include "bounds.h"

#include <algorithm>
#include <cmath>

namespace {

Vantor::Vec3 position(const Resources::Vertex& v) {
  return Vantor::Vec3(v.pos[0], v.pos[1], v.pos[2]);
}

void grow(Vantor::Vec3 (&box)[2], const Vantor::Vec3& p) {
  box[0] = Vantor::Vec3(std::min(box[0].x, p.x), std::min(box[0].y, p.y), std::min(box[0].z, p.z));
  box[1] = Vantor::Vec3(std::max(box[1].x, p.x), std::max(box[1].y, p.y), std::max(box[1].z, p.z));
}

}  // namespace

void Bounds::assign(const Vantor::Vec3* p) {
  if (p == nullptr) {
    bbox[0] = bbox[1] = Vantor::Vec3();
  } else {
    bbox[0] = p[0];
    bbox[1] = p[1];
  }
  calcR();
}

void Bounds::assign(const std::pair<Vantor::Vec3, Vantor::Vec3>& b) {
  bbox[0] = b.first;
  bbox[1] = b.second;
  calcR();
}

void Bounds::assign(const Bounds& a, const Bounds& b) {
  bbox[0] = a.bbox[0];
  bbox[1] = a.bbox[1];
  // Both corners of b are needed: one may widen the low side of the box and the other the high
  // side.
  grow(bbox, b.bbox[0]);
  grow(bbox, b.bbox[1]);
  calcR();
}

void Bounds::assign(const std::vector<Resources::Vertex>& vbo, const std::vector<uint32_t>& ibo,
                    size_t iboOffset, size_t iboLength) {
  bbox[0] = bbox[1] = Vantor::Vec3();
  // Ranges come from the packer; one that leaves the lists is cut to what they hold.
  if (iboOffset >= ibo.size() || ibo[iboOffset] >= vbo.size()) {
    calcR();
    return;
  }
  // Seeding from a real vertex keeps the origin out of the box; growing from zero would stretch
  // every mesh that lies away from it.
  bbox[0] = bbox[1] = position(vbo[ibo[iboOffset]]);
  const size_t end  = std::min(ibo.size(), iboOffset + iboLength);
  for (size_t i = iboOffset + 1; i < end; ++i)
    if (ibo[i] < vbo.size()) grow(bbox, position(vbo[ibo[i]]));
  calcR();
}

void Bounds::assign(const Vantor::Vec3& centre, float size) {
  bbox[0] = Vantor::Vec3(centre.x - size, centre.y - size, centre.z - size);
  bbox[1] = Vantor::Vec3(centre.x + size, centre.y + size, centre.z + size);
  calcR();
}

void Bounds::assign(const std::vector<Resources::Vertex>& vbo) {
  bbox[0] = bbox[1] = Vantor::Vec3();
  if (!vbo.empty()) {
    bbox[0] = bbox[1] = position(vbo[0]);
    for (const auto& v : vbo) grow(bbox, position(v));
  }
  calcR();
}

void Bounds::calcR() {
  // Picks the farther side per axis, sign kept because squaring drops it. A box from (-3, 0, 0) to
  // (2, 4, 0) gives -3, 4, 0 and a radius of 5.
  auto far = [](float lo, float hi) { return std::fabs(hi) > std::fabs(lo) ? hi : lo; };
  const float x = far(bbox[0].x, bbox[1].x);
  const float y = far(bbox[0].y, bbox[1].y);
  const float z = far(bbox[0].z, bbox[1].z);
  rConservative = std::sqrt(x * x + y * y + z * z);
}
