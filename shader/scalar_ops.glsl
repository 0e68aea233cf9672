#ifndef SCALAR_OPS_GLSL
#define SCALAR_OPS_GLSL

// Whether any or all invocations of the work group hold a condition. They meet in a shared flag
// between barriers; a program built for SPIR-V 1.3 or later with SCALAR_OPS_SUBGROUP defined votes
// through the subgroup instead whenever the whole work group runs as one subgroup. Every invocation of
// the group must call these, in uniform control flow. The last barrier keeps a following call from
// resetting the flag before every invocation has read it.
#ifdef SCALAR_OPS_SUBGROUP
#extension GL_KHR_shader_subgroup_vote : require
#endif

shared uint scalarOpsFlag;

bool workgroupFitsSubgroup() {
#ifdef SCALAR_OPS_SUBGROUP
  // The subgroup size alone does not tell: a device may split a group that would fit into smaller
  // subgroups unless it is asked for full ones, so the count of subgroups decides.
  return gl_NumSubgroups == 1u;
#else
  return false;
#endif
}

bool workgroupAny(bool v) {
#ifdef SCALAR_OPS_SUBGROUP
  if (workgroupFitsSubgroup())
    return subgroupAny(v);
#endif
  scalarOpsFlag = 0u;
  barrier();
  if (v)
    atomicOr(scalarOpsFlag, 1u);
  barrier();
  const bool ret = scalarOpsFlag != 0u;
  barrier();
  return ret;
}

bool workgroupAll(bool v) {
#ifdef SCALAR_OPS_SUBGROUP
  if (workgroupFitsSubgroup())
    return subgroupAll(v);
#endif
  scalarOpsFlag = 1u;
  barrier();
  if (!v)
    atomicAnd(scalarOpsFlag, 0u);
  barrier();
  const bool ret = scalarOpsFlag != 0u;
  barrier();
  return ret;
}

#endif
