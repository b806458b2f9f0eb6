#version 450
// The sprite shader over a sheet atlas: the texel is found from the sheet's own
// size exactly as on the sheet's own texture, then offset by the sheet's corner
// in the atlas. A place with the top bit set marks a quad that reads one opaque
// white texel, drawn with its tint alone as the solid sprite shader draws it.
layout(set = 1, binding = 0) uniform texture2D atlas_texture;
layout(set = 1, binding = 1) uniform sampler atlas_sampler;

layout(location = 0) in vec4 v_tint;
layout(location = 1) in vec2 v_uv;
layout(location = 2) flat in uvec2 v_place;

layout(location = 0) out vec4 out_color;

void main() {
    if ((v_place.y & 0x80000000u) != 0u) {
        out_color = v_tint;
        return;
    }
    ivec2 corner = ivec2(v_place.x & 0xffffu, v_place.x >> 16);
    ivec2 size = ivec2(v_place.y & 0xffffu, (v_place.y >> 16) & 0x7fffu);
    ivec2 texel = clamp(ivec2(floor(v_uv * vec2(size))), ivec2(0), size - ivec2(1));
    vec4 s = texelFetch(sampler2D(atlas_texture, atlas_sampler), corner + texel, 0);
    if (s.a < 0.5) {
        discard;
    }
    out_color = vec4(s.rgb * v_tint.rgb, v_tint.a);
}
