#version 450
// For quads whose every fragment reads one opaque white texel: the sprite
// shader's colour is then (1, 1, 1) times the tint with the tint's alpha, and
// nothing is discarded, so the tint is the colour and no texel is read.
layout(location = 0) in vec4 v_tint;
layout(location = 1) in vec2 v_uv;

layout(location = 0) out vec4 out_color;

void main() {
    out_color = v_tint;
}
