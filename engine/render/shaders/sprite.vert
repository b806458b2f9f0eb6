#version 450
// Sprite vertices are target pixels; the camera maps them to clip space.
layout(set = 0, binding = 0) uniform Camera {
    mat4 view_projection;
} camera;

layout(location = 0) in vec3 position;
layout(location = 1) in vec4 tint;
layout(location = 2) in vec2 uv;

layout(location = 0) out vec4 v_tint;
layout(location = 1) out vec2 v_uv;

void main() {
    gl_Position = camera.view_projection * vec4(position, 1.0);
    v_tint = tint;
    v_uv = uv;
}
