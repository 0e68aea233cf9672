#ifndef VSM_MARK_GLSL
#define VSM_MARK_GLSL

// Marking pages through a work-group table of 128 slots: neighbouring pixels mostly hit the same
// few cells, so most marks end in shared memory and only one write per cell and group reaches the
// page table. Needs `pageTbl` and `pageHiZ` bound as r32ui 3D images.

const uint VSM_SLOT_EMPTY = 0xFFFFFFFFu;
shared uint vsmSlots[128];

void vsmStoreMark(uint v) {
  const ivec3 at = ivec3(int((v >> 16) & 0x1Fu), int((v >> 21) & 0x3Fu), int((v >> 27) & 0x1Fu));
  imageAtomicExchange(pageTbl, at, 1u);
  imageAtomicMin(pageHiZ, at, (v & 0xFFFFu) << 16);
}

void vsmBeginMarks() {
  if(gl_LocalInvocationIndex < 128u)
    vsmSlots[gl_LocalInvocationIndex] = VSM_SLOT_EMPTY;
  barrier();
}

void vsmMark(ivec2 cell, int mip, float depth) {
  const uint key  = uint(cell.x) | (uint(cell.y) << 5) | (uint(mip) << 11);
  const uint v    = (key << 16) | (vsmDepthKey(depth) >> 16);
  const uint slot = uint(cell.x & 3) | (uint(cell.y & 3) << 2) | (uint(mip & 7) << 4);
  const uint prev = atomicMin(vsmSlots[slot], v);
  if(prev == VSM_SLOT_EMPTY || (prev >> 16) == key)
    return;
  // Another cell shares the slot: whichever of the two lost goes straight to the table.
  vsmStoreMark(max(prev, v));
}

void vsmEndMarks() {
  barrier();
  if(gl_LocalInvocationIndex < 128u) {
    const uint v = vsmSlots[gl_LocalInvocationIndex];
    if(v != VSM_SLOT_EMPTY)
      vsmStoreMark(v);
  }
}

#endif
