#version 450
// One triangle that covers the whole target: clip corners (-1,-1), (3,-1),
// (-1,3). The texture coordinate is (0,0) at the top-left pixel corner and v
// grows downward (clip-space +y is the top of the target).
layout(location = 0) out vec2 v_uv;

void main() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 p = corners[gl_VertexIndex];
    gl_Position = vec4(p, 0.0, 1.0);
    v_uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
