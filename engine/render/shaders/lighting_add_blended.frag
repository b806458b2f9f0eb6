#version 450
#extension GL_GOOGLE_include_directive : require
// One light's share of the light map, added onto the map by additive blending:
// the pass reads no picture and may be limited to the pixels the light reaches.
#include "light_contribution.glsl"

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(light_contribution(v_uv * light.resolution), 1.0);
}
