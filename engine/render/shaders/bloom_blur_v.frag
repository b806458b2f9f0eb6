#version 450
#extension GL_GOOGLE_include_directive : require
// The bloom's vertical blur pass.
const ivec2 kAxis = ivec2(0, 1);
#include "bloom_blur_axis.glsl"
