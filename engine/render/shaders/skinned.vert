#version 450
layout(set = 0, binding = 0) uniform Camera {
    mat4 view_projection;
} camera;

layout(set = 1, binding = 0) uniform Bones {
    mat4 matrices[64];
} bones;

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in uvec2 bone_index;
layout(location = 3) in vec2 weight;

layout(location = 0) out vec2 v_uv;

void main() {
    vec4 p = vec4(position, 0.0, 1.0);
    vec4 skinned = weight.x * (bones.matrices[bone_index.x] * p) + weight.y * (bones.matrices[bone_index.y] * p);
    gl_Position = camera.view_projection * vec4(skinned.x, skinned.y, 0.0, 1.0);
    v_uv = uv;
}
