// The light one light record brings to the pixel at `p` (light-map pixels,
// origin top left, y down; a pixel's position is its centre). Occluders cast
// hard shadows: the segment towards the light is sampled at 31 interior points.
layout(set = 1, binding = 0) uniform LightU {
    vec2 resolution;
    float kind;
    float occluder_count;
    vec4 params;
    vec4 color;
    vec4 occ[8];
} light;

bool blocked(vec2 a, vec2 b) {
    int count = int(light.occluder_count);
    // Most frames have no occluders: no point along the segment can then be inside one.
    if (count <= 0) {
        return false;
    }
    for (int s = 1; s < 32; ++s) {
        vec2 q = a + (b - a) * (float(s) / 32.0);
        for (int i = 0; i < 8; ++i) {
            if (i >= count) {
                break;
            }
            vec4 r = light.occ[i];
            if (q.x >= r.x && q.x <= r.z && q.y >= r.y && q.y <= r.w) {
                return true;
            }
        }
    }
    return false;
}

vec3 light_contribution(vec2 p) {
    vec3 contribution = vec3(0.0);
    if (light.kind < 0.5) {
        vec2 center = light.params.xy;
        float range = light.params.z;
        float d = distance(p, center);
        if (d <= range) {
            float attenuation = pow(clamp(1.0 - d / range, 0.0, 1.0), light.params.w);
            if (!blocked(p, center)) {
                contribution = light.color.rgb * light.color.a * attenuation;
            }
        }
    } else {
        vec2 direction = normalize(light.params.xy);
        vec2 source = p - direction * light.params.z;
        if (!blocked(p, source)) {
            contribution = light.color.rgb * light.color.a;
        }
    }
    return contribution;
}
