// SPDX-License-Identifier: GPL-3.0-or-later
// Ray casting and shading: one picture position, one ray from its pane's
// pinhole camera, sphere-traced through the scene and shaded.

// Normal from one-sided backward differences (four scene evaluations).
vec3 surfaceNormal(vec3 p)
{
    const float e = 0.001;
    return normalize(sceneDistance(p) - vec3(sceneDistance(p - vec3(e, 0.0, 0.0)),
                                             sceneDistance(p - vec3(0.0, e, 0.0)),
                                             sceneDistance(p - vec3(0.0, 0.0, e))));
}

// uv is in picture coordinates: origin at the picture centre, one unit is the
// picture height, y up. The result is a brightness, not clamped.
float shadeRay(vec2 uv)
{
    // The camera looks along +x; picture x is world y, picture y world z.
    vec3 dir = normalize(vec3(1.6, uv.x, uv.y));
    // uv.y = 0 belongs to the lower pane.
    vec3 origin = uv.y > 0.0 ? vec3(-35.0, 0.0, 3.0) : vec3(-35.0, 0.0, -4.2);

    // Full steps, no reduction factor. The hit test looks at the size of d
    // only, so a point slightly inside a surface counts as a hit too.
    vec3 pos = origin;
    bool hit = false;
    for (int i = 0; i < 50; i++) {
        float d = sceneDistance(pos);
        if (d * d < 1e-05) {
            hit = true;
            break;
        }
        if (distance(pos, origin) > 100.0)
            break;
        pos += d * dir;
    }
    // What the march's last evaluation recorded; every further evaluation
    // below overwrites it.
    int material = hitMaterial;
    vec2 coords = surfaceCoords;

    // Nothing below matters for a miss, so it is not computed.
    if (!hit)
        return 0.07;

    vec3 normal = surfaceNormal(pos);
    float occlusion = clamp((sceneDistance(pos + 0.1 * normal) + 0.1) / 0.2, 0.0, 1.0);
    float diffuse = length(sin(3.0 * normal) * 0.5 + 0.5) / sqrt(3.0);
    float highlight = pow(length(sin(4.0 * reflect(dir, normal)) * 0.5 + 0.5) / sqrt(3.0), 10.0);
    float weight = uv.y > 0.0 ? 0.35 : 0.6;

    if (material == 1)
        return diffuse * weight + highlight * 1.5;
    // The leaf seen through the panel's opening glows.
    if (abs(coords.x) < 1.2 && abs(coords.y) < 1.0)
        diffuse *= 8.0;
    return occlusion * diffuse * 0.15 + highlight;
}
