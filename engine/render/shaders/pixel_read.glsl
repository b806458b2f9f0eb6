// The input picture of a fullscreen pass always has the size of the target the
// pass draws, and every pass reads it at pixel centres, where linear filtering
// returns the texel under the pixel. Reading that texel directly gives the same
// value without the filter's cost.

/// The input texel under the pixel being drawn.
vec4 texel_here(texture2D picture, sampler picture_sampler) {
    return texelFetch(sampler2D(picture, picture_sampler), ivec2(gl_FragCoord.xy), 0);
}

/// The texel of a second picture under the texture coordinate `uv`: for a
/// picture of the target's size, the texel under the pixel being drawn, as the
/// filter would give it; a picture of another size is read at its nearest texel.
vec4 texel_at(texture2D picture, sampler picture_sampler, vec2 uv) {
    ivec2 size = textureSize(sampler2D(picture, picture_sampler), 0);
    ivec2 at = clamp(ivec2(uv * vec2(size)), ivec2(0), size - ivec2(1));
    return texelFetch(sampler2D(picture, picture_sampler), at, 0);
}
