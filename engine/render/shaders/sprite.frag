#version 450
// Sheet pixels are fully opaque or fully transparent: a clean cut-out at 0.5.
// The sampler is nearest with edges clamped on a texture of one level, so it reads
// the texel at floor(uv * size) clamped to the texture, the one the reference
// shader (sprite_fetch.frag) computes and fetches by hand; a CPU rasteriser reads
// it through its sampler's 8-bit path for less per fragment.
layout(set = 1, binding = 0) uniform texture2D sheet_texture;
layout(set = 1, binding = 1) uniform sampler sheet_sampler;

layout(location = 0) in vec4 v_tint;
layout(location = 1) in vec2 v_uv;

layout(location = 0) out vec4 out_color;

void main() {
    vec4 s = texture(sampler2D(sheet_texture, sheet_sampler), v_uv);
    if (s.a < 0.5) {
        discard;
    }
    out_color = vec4(s.rgb * v_tint.rgb, v_tint.a);
}
