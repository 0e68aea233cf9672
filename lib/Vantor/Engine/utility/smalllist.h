#pragma once

#include <cstddef>
#include <new>

namespace Vantor::Detail {

// A list of trivially copyable entries whose first node is embedded: the first `sz` entries need no
// heap allocation, each further node of `sz` entries is allocated when the last one is full.
template <class T, size_t sz>
class SmallList {
 public:
  struct Node {
    Node* next = nullptr;
    T val[sz];
  };

  SmallList()                            = default;
  SmallList(const SmallList&)            = delete;
  SmallList& operator=(const SmallList&) = delete;
  ~SmallList() { freeNodes(); }

  void push(const T& t) {
    if (backSz == sz) {
      Node* n    = new Node();
      back->next = n;
      back       = n;
      backSz     = 0;
    }
    back->val[backSz] = t;
    ++backSz;
    ++allSz;
  }

  // Drops every entry; the embedded node stays, the others are freed.
  void clear() {
    freeNodes();
    root.next = nullptr;
    back      = &root;
    backSz    = 0;
    allSz     = 0;
  }

  size_t size() const { return allSz; }
  bool empty() const { return allSz == 0; }

  T& operator[](size_t i) {
    Node* n = &root;
    while (i >= sz) {
      n = n->next;
      i -= sz;
    }
    return n->val[i];
  }
  T& last() { return back->val[backSz - 1]; }

  template <class Fn>
  void forEach(Fn&& fn) {
    size_t left = allSz;
    for (Node* n = &root; n != nullptr && left > 0; n = n->next) {
      size_t cnt = left < sz ? left : sz;
      for (size_t i = 0; i < cnt; ++i) fn(n->val[i]);
      left -= cnt;
    }
  }

  Node root;
  Node* back    = &root;
  size_t backSz = 0;
  size_t allSz  = 0;

 private:
  void freeNodes() {
    Node* n = root.next;
    while (n != nullptr) {
      Node* next = n->next;
      delete n;
      n = next;
    }
  }
};

}  // namespace Vantor::Detail
