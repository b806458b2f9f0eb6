#version 450
// Copies the compositor's latest picture onto a destination of its own size:
// pixel for pixel, which is what filtering at pixel centres gives, only cheaper.
layout(set = 0, binding = 0) uniform texture2D source_texture;
layout(set = 0, binding = 1) uniform sampler source_sampler;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = texelFetch(sampler2D(source_texture, source_sampler), ivec2(gl_FragCoord.xy), 0);
}
