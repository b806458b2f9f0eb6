#version 450
// The sprite shader's reference, drawn by per-sprite drawing: the texel index
// computed by hand and the texel fetched by it. Sheet pixels are fully opaque or
// fully transparent: a clean cut-out at 0.5.
layout(set = 1, binding = 0) uniform texture2D sheet_texture;
layout(set = 1, binding = 1) uniform sampler sheet_sampler;

layout(location = 0) in vec4 v_tint;
layout(location = 1) in vec2 v_uv;

layout(location = 0) out vec4 out_color;

void main() {
    ivec2 size = textureSize(sampler2D(sheet_texture, sheet_sampler), 0);
    ivec2 texel = clamp(ivec2(floor(v_uv * vec2(size))), ivec2(0), size - ivec2(1));
    vec4 s = texelFetch(sampler2D(sheet_texture, sheet_sampler), texel, 0);
    if (s.a < 0.5) {
        discard;
    }
    out_color = vec4(s.rgb * v_tint.rgb, v_tint.a);
}
