// One direction of the separable 9-tap Gaussian around the pixel being drawn,
// `step` pixels apart; beyond the picture's edge the edge pixel repeats, as the
// clamping sampler does. The includer defines `vec3 tap(ivec2 at)`, the value
// of the blurred picture at a pixel inside it.
vec3 blur_taps(ivec2 step, ivec2 size) {
    float weights[5] = float[5](0.227027, 0.1945946, 0.1216216, 0.0540540, 0.0162162);
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = size - ivec2(1);
    vec3 sum = vec3(0.0);
    for (int k = -4; k <= 4; ++k) {
        ivec2 at = clamp(p + k * step, ivec2(0), last);
        sum += tap(at) * weights[abs(k)];
    }
    return sum;
}
