// What of a colour shines: the part above the threshold, softened by the knee.
// Needs the uniform block `u` with `threshold` and `knee`.
vec3 bright_part(vec3 c) {
    float luminance = dot(c, vec3(0.2126, 0.7152, 0.0722));
    float over = max(luminance - u.threshold, 0.0);
    float weight = over / (over + u.knee);
    return c * weight;
}
