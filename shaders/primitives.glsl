// SPDX-License-Identifier: GPL-3.0-or-later
// Shader primitives: a signed hash, value noise on it, two distance
// primitives and a rotation about an axis. All are pure functions.

// Hash of a 2-vector to [-1, 1). Same argument, same value.
float signedHash(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 19.19);
    return 2.0 * fract((q.x + q.y) * q.z) - 1.0;
}

// Value noise in [-1, 1): plain bilinear blend of the hashes at the four
// surrounding integer points (raw fractions as weights, no smoothing curve),
// so it equals signedHash at integer points.
float valueNoise(vec2 p)
{
    vec2 f = fract(p);
    vec2 c = floor(p);
    float bottom = mix(signedHash(c), signedHash(c + vec2(1.0, 0.0)), f.x);
    float top = mix(signedHash(c + vec2(0.0, 1.0)), signedHash(c + vec2(1.0, 1.0)), f.x);
    return mix(bottom, top, f.y);
}

// Distance from the planar point (a, b) to the segment from (0, -h) to (0, h);
// exactly |a| while |b| <= h.
float segmentDistance(float a, float b, float h)
{
    return length(vec2(a, max(0.0, abs(b) - h)));
}

// Plate in the y-z plane, centred on the origin: faces at x = +-size.x over
// |y| <= size.y, |z| <= size.z, half-round edges of radius size.x. The larger
// of the two planar distances is taken (not their Euclidean combination), so
// seen along x the outline has square corners: the corner point
// (0, size.y + size.x, size.z + size.x) lies on the surface.
float plateDistance(vec3 p, vec3 size)
{
    return max(segmentDistance(p.x, p.z, size.z), segmentDistance(p.x, p.y, size.y)) - size.x;
}

// Rodrigues' rotation of v about the unit vector axis by angle (radians),
// counter-clockwise looking down the axis towards the origin.
vec3 rotateAboutAxis(vec3 v, vec3 axis, float angle)
{
    return mix(dot(axis, v) * axis, v, cos(angle)) + cross(axis, v) * sin(angle);
}
