// Blends one-pixel checkerboard and stripe dither into the colour it stands
// for. With sprite ownership uploaded (alpha 1 where a sprite drew), sprite
// pixels are neither blended nor used to blend their neighbours.
#pragma parameter DITHER_STRENGTH "Dither blend strength" 1.0 0.0 1.0 0.05

#if defined(VERTEX)
#if __VERSION__ >= 130
#define ATTRIBUTE in
#define VARYING out
#else
#define ATTRIBUTE attribute
#define VARYING varying
#endif
ATTRIBUTE vec4 VertexCoord;
ATTRIBUTE vec4 TexCoord;
VARYING vec2 texCoord;
uniform mat4 MVPMatrix;

void main()
{
    gl_Position = MVPMatrix * VertexCoord;
    texCoord = TexCoord.xy;
}

#elif defined(FRAGMENT)
#if __VERSION__ >= 130
#define VARYING in
#define TEX texture
out vec4 fragColor;
#else
#define VARYING varying
#define TEX texture2D
#define fragColor gl_FragColor
#endif
uniform sampler2D Texture;
uniform vec2 TextureSize;
uniform int HasSpriteOwnership;
#ifdef PARAMETER_UNIFORM
uniform float DITHER_STRENGTH;
#else
#define DITHER_STRENGTH 1.0
#endif
VARYING vec2 texCoord;

bool same(vec4 a, vec4 b)
{
    vec3 d = abs(a.rgb - b.rgb);
    return max(d.r, max(d.g, d.b)) < 0.5 / 255.0;
}

bool background(vec4 texel)
{
    return HasSpriteOwnership == 0 || texel.a < 0.5;
}

// True when c sits in an alternating run: its two neighbours along one axis
// agree with each other but not with c, and the pixels beyond them agree
// with c again.
bool alternates(vec4 c, vec4 near0, vec4 near1, vec4 far0, vec4 far1)
{
    return same(near0, near1) && !same(c, near0) && same(far0, c) && same(far1, c) && background(near0)
        && background(near1);
}

void main()
{
    vec2 px = 1.0 / TextureSize;
    vec4 c = TEX(Texture, texCoord);
    vec4 result = vec4(c.rgb, 1.0);
    if (background(c)) {
        vec4 l = TEX(Texture, texCoord - vec2(px.x, 0.0));
        vec4 r = TEX(Texture, texCoord + vec2(px.x, 0.0));
        vec4 l2 = TEX(Texture, texCoord - vec2(2.0 * px.x, 0.0));
        vec4 r2 = TEX(Texture, texCoord + vec2(2.0 * px.x, 0.0));
        vec4 u = TEX(Texture, texCoord - vec2(0.0, px.y));
        vec4 d = TEX(Texture, texCoord + vec2(0.0, px.y));
        vec4 u2 = TEX(Texture, texCoord - vec2(0.0, 2.0 * px.y));
        vec4 d2 = TEX(Texture, texCoord + vec2(0.0, 2.0 * px.y));
        float amount = 0.5 * clamp(DITHER_STRENGTH, 0.0, 1.0);
        if (alternates(c, l, r, l2, r2))
            result.rgb = mix(c.rgb, l.rgb, amount);
        else if (alternates(c, u, d, u2, d2))
            result.rgb = mix(c.rgb, u.rgb, amount);
    }
    fragColor = result;
}
#endif
