#version 450
// The sprite vertex shader's position, tint and texture coordinate, and the
// place in the sheet atlas of the sheet the vertex reads.
layout(set = 0, binding = 0) uniform Camera {
    mat4 view_projection;
} camera;

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 tint;
layout(location = 2) in vec2 uv;
layout(location = 3) in uvec2 place;

layout(location = 0) out vec4 v_tint;
layout(location = 1) out vec2 v_uv;
layout(location = 2) flat out uvec2 v_place;

void main() {
    gl_Position = camera.view_projection * vec4(position, 1.0);
    v_tint = tint;
    v_uv = uv;
    v_place = place;
}
