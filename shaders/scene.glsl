// SPDX-License-Identifier: GPL-3.0-or-later
// Scene distance field: two worlds split by the plane z = 0.
//
// Conventions:
// - World axes: x points away from the camera (depth), y runs across the
//   picture and grows to the right, z is up.
// - Above z = 0 (the upper world): an endless row of upright wire coils along
//   y, one per cell of 1.25, each cell shifted by a quarter period along z.
// - At and below z = 0 (the lower world): an endless wall of door-like
//   assemblies, one per cell of 14.5 x 11 in (y, z). It is built at 4.8 times
//   world scale and its distance divided back; each cell is evaluated on its
//   own, so whatever reaches past a cell's edge is cut off there.
// - sceneDistance returns a distance bound, not an exact distance.
// - hitMaterial is written by every evaluation: 1 for the coils and for the
//   fittings of the lower world (handle, lock, panel), 0 for its body (leaf,
//   posts, wall); a tie goes to the body.
// - surfaceCoords is written only by lower-world evaluations: the point
//   relative to the panel centre in the cell's own (y, z) frame. The upper
//   world leaves it as it was.

int hitMaterial = 0;
vec2 surfaceCoords = vec2(0.0);

float coilRowDistance(vec3 p)
{
    hitMaterial = 1;
    const float period = 1.25;
    float best = 10000.0;
    // Each cell along y is a quarter turn further up than the one before.
    p.z += floor(p.y / period) * acos(0.0);
    p.y = (fract(p.y / period) - 0.5) * period;
    // A coil reaches 0.7 from its cell's centre, past half the period, so the
    // neighbours' coils reach into this cell and interleave with its own.
    for (int k = -1; k <= 1; k++) {
        vec3 s = p + vec3(0.0, float(k) * period, float(k) * acos(0.0));
        // Surface of a stadium-shaped upright column ...
        float column = segmentDistance(s.x, s.y, 0.2) - 0.5;
        // ... and a helical sheet climbing pi per turn about its axis; the
        // wire is the thin tube around the curve where the two meet.
        float sheet = abs(sin(atan(s.y, s.x) / 2.0 - s.z) * min(1.0, length(vec2(s.x, s.y))));
        float wire = length(vec2(column, sheet)) / sqrt(2.0) - 0.05;
        best = min(wire, best);
    }
    return best;
}

float doorWallDistance(vec3 p)
{
    vec3 q = p * 4.8;
    const vec2 cellSize = vec2(14.5, 11.0);
    vec2 cell = floor(q.yz / cellSize);
    q.yz = (fract(q.yz / cellSize) - 0.5) * cellSize;
    float r = signedHash(cell);

    // The whole column of cells, posts included, stands o nearer and o lower.
    float o = signedHash(vec2(cell.x + 24.4, cell.x + 24.4)) * 0.8;
    q.z += o;
    q.x += o;

    // Posts at y = +-6.8, taken before the cell's tilt and push so they stay
    // upright; 10.3 high, they join across rows into unbroken uprights.
    float posts = plateDistance(vec3(q.x + 0.2, abs(q.y) - 6.8, q.z), vec3(0.3, 0.3, 10.0));

    // Tilt, turn and push of this cell's leaf, fittings and wall. The powers
    // of r are products: pow() of a negative base is undefined.
    q = rotateAboutAxis(q, vec3(1.0, 0.0, 0.0), r * r * r * 0.04);
    q = rotateAboutAxis(q, vec3(0.0, 0.0, 1.0), signedHash(cell + vec2(47.4, 47.4)) * r * 0.01);
    q.x += r * r * 0.3;

    // U-shaped strap whose legs run back into the leaf at y = +-1.8.
    float handle = segmentDistance(segmentDistance(min(q.x + 0.5, 0.0), q.y, 1.0) - 0.8, q.z + 1.5, 0.25) - 0.1;
    float leaf = plateDistance(q, vec3(0.25, 6.0, 5.0));

    const vec3 n = vec3(0.2, 0.0, -1.0);
    surfaceCoords = vec2(q.y, q.z - 1.0);
    // Panel on the leaf's front with an opening cut through it.
    float panel = max(plateDistance(q + n, vec3(0.2, 1.5, 1.0)), -plateDistance(q + n, vec3(0.5, 0.7, 0.5)));
    // Round lock facing the camera, with an upright slot cut through it.
    float lock = max(segmentDistance(q.x + 0.4, length(vec2(q.y, q.z) + vec2(3.2, 1.5)), 0.35) - 0.05,
                     -plateDistance(q + vec3(0.4, 3.2, 1.5), vec3(0.1, 0.03, 0.18)));

    // Everything beyond x = 0.4 of the cell's frame is the solid wall.
    float body = min(0.4 - q.x, min(leaf, posts));
    float fittings = min(min(panel, lock), handle * 0.9);
    hitMaterial = fittings < body ? 1 : 0;
    return min(body, fittings) / 4.8;
}

float sceneDistance(vec3 p)
{
    if (p.z > 0.0)
        return coilRowDistance(p);
    return doorWallDistance(p);
}
