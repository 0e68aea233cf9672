// glslc: --target-env=vulkan1.2
#version 460
#extension GL_EXT_ray_query : require
// From eight points along the x axis, one unit apart around the origin, a ray each towards +z:
// 1 where nothing stands in its way, 0 where the scene does.
layout(local_size_x = 8) in;
layout(binding = 0) uniform accelerationStructureEXT scene;
layout(binding = 1, std430) writeonly buffer Lit { uint lit[]; } dst;

void main() {
  const uint i = gl_GlobalInvocationID.x;
  rayQueryEXT q;
  rayQueryInitializeEXT(q, scene, gl_RayFlagsTerminateOnFirstHitEXT, 0xFF, vec3(float(i) - 3.5, 0.0, 0.0), 0.001,
                        vec3(0.0, 0.0, 1.0), 100.0);
  while (rayQueryProceedEXT(q)) {
  }
  dst.lit[i] = rayQueryGetIntersectionTypeEXT(q, true) == gl_RayQueryCommittedIntersectionNoneEXT ? 1u : 0u;
}
