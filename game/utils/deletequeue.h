#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// GPU objects retired during one frame slot, kept until the GPU is done with that slot. The handle
// types are parameters so the release order can be watched with handles that record their end.
template <class Ssbo, class Img, class Att, class Zb, class Arr, class Rtas>
struct BasicDeleteQueue {
  std::vector<Ssbo> ssbo;
  std::vector<Img> img;
  std::vector<Att> att;
  std::vector<Zb> zb;
  std::vector<Arr> arr;
  std::vector<Rtas> rtas;

  void push(Ssbo&& h) { ssbo.push_back(std::move(h)); }
  void push(Img&& h) { img.push_back(std::move(h)); }
  void push(Att&& h) { att.push_back(std::move(h)); }
  void push(Zb&& h) { zb.push_back(std::move(h)); }
  void push(Arr&& h) { arr.push_back(std::move(h)); }
  void push(Rtas&& h) { rtas.push_back(std::move(h)); }

  // Kind by kind, each front to back: vector::clear leaves the element order to the library.
  void release() {
    releaseAll(ssbo);
    releaseAll(img);
    releaseAll(att);
    releaseAll(zb);
    releaseAll(arr);
    releaseAll(rtas);
  }

 private:
  template <class T>
  static void releaseAll(std::vector<T>& v) {
    for (auto& h : v) {
      T dying = std::move(h);
    }
    v.clear();
  }
};

// The two frame slots: handles go to the slot being recorded, and a slot's queue empties when the
// frame loop comes back to it, after the GPU has finished with that slot.
template <class Queue>
struct FrameSlots {
  template <class T>
  static void recycle(Queue (&q)[2], uint8_t current, T&& h) {
    q[current].push(std::move(h));
  }
  // False for a slot that does not exist.
  static bool reset(Queue (&q)[2], uint8_t& current, uint8_t fId) {
    if (fId >= 2) return false;
    current = fId;
    q[fId].release();
    return true;
  }
};
