#version 450
#extension GL_GOOGLE_include_directive : require
// The bloom's horizontal blur pass.
const ivec2 kAxis = ivec2(1, 0);
#include "bloom_blur_axis.glsl"
