// A pixel-art doubler: each source pixel becomes four, and a corner takes
// the colour of its two edge neighbours when they agree, continue a line
// and the pixel itself does not already join them. Solid areas, single
// dots and 2 x 2 blocks stay as they are.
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
VARYING vec2 texCoord;

bool same(vec3 a, vec3 b)
{
    vec3 d = abs(a - b);
    return max(d.r, max(d.g, d.b)) < 0.5 / 255.0;
}

vec3 at(vec2 centre, float dx, float dy)
{
    return TEX(Texture, (centre + vec2(dx, dy)) / TextureSize).rgb;
}

float luma(vec3 c)
{
    return dot(c, vec3(0.299, 0.587, 0.114));
}

// Corner rule for the corner between edge neighbours a and b, with the
// diagonal neighbour between them and the pixels that continue a and b
// away from the corner.
vec3 corner(vec3 p, vec3 a, vec3 b, vec3 diagonal, vec3 farA, vec3 farB)
{
    if (!same(a, b) || same(a, p))
        return p;
    // A 2 x 2 block of a's colour already fills the corner.
    if (same(diagonal, a) && same(farA, a) && same(farB, a))
        return p;
    // Between two equally strong colours keep the brighter pixel's shape.
    if (!same(diagonal, a) && !same(diagonal, p) && luma(a) < luma(p))
        return p;
    return a;
}

void main()
{
    vec2 position = texCoord * TextureSize;
    vec2 centre = floor(position) + 0.5;
    vec2 quadrant = step(0.5, fract(position));
    vec3 p = at(centre, 0.0, 0.0);
    vec3 up = at(centre, 0.0, -1.0);
    vec3 down = at(centre, 0.0, 1.0);
    vec3 left = at(centre, -1.0, 0.0);
    vec3 right = at(centre, 1.0, 0.0);
    vec3 result = p;
    if (quadrant.x < 0.5 && quadrant.y < 0.5)
        result = corner(p, up, left, at(centre, -1.0, -1.0), at(centre, 1.0, -1.0), at(centre, -1.0, 1.0));
    else if (quadrant.x >= 0.5 && quadrant.y < 0.5)
        result = corner(p, up, right, at(centre, 1.0, -1.0), at(centre, -1.0, -1.0), at(centre, 1.0, 1.0));
    else if (quadrant.x < 0.5)
        result = corner(p, down, left, at(centre, -1.0, 1.0), at(centre, 1.0, 1.0), at(centre, -1.0, -1.0));
    else
        result = corner(p, down, right, at(centre, 1.0, 1.0), at(centre, -1.0, 1.0), at(centre, 1.0, -1.0));
    fragColor = vec4(result, 1.0);
}
#endif
