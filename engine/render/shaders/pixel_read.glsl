// Reading a picture at the pixel being drawn. Every fullscreen pass samples its
// pictures at pixel centres, where linear filtering returns the texel under the
// pixel; reading that texel directly gives the same value without the filter's
// cost. A picture whose size differs from the one the pass draws (known from the
// input picture, which always has the target's size) is still sampled, filtered,
// at the texture coordinate.

/// The texel under the pixel being drawn, of a picture of the target's size.
vec4 texel_here(texture2D picture, sampler picture_sampler) {
    return texelFetch(sampler2D(picture, picture_sampler), ivec2(gl_FragCoord.xy), 0);
}

/// The texel `offset` pixels away from the pixel being drawn, the edge texel
/// repeated beyond the picture (as the clamping sampler does).
vec4 texel_near(texture2D picture, sampler picture_sampler, ivec2 offset) {
    ivec2 last = textureSize(sampler2D(picture, picture_sampler), 0) - ivec2(1);
    ivec2 at = clamp(ivec2(gl_FragCoord.xy) + offset, ivec2(0), last);
    return texelFetch(sampler2D(picture, picture_sampler), at, 0);
}

/// `picture` at the pixel being drawn, for a pass that draws `size` pixels.
vec4 read_at_pixel(texture2D picture, sampler picture_sampler, ivec2 size, vec2 uv) {
    if (textureSize(sampler2D(picture, picture_sampler), 0) == size) {
        return texel_here(picture, picture_sampler);
    }
    return texture(sampler2D(picture, picture_sampler), uv);
}
