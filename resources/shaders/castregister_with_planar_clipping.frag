#version 330 core
// Fused ray cast of a registration: each study is cast as its own view
// casts it, between the clipping box's entry and exit points (reference
// texture coordinates read from the two face images): the reference by its
// own grid, the floating study by its own over the part of the ray inside
// it, mapped there by the inverse registration matrix (reference voxel
// indices to floating ones, voxel i's centre at index i, texture coordinate
// (i + 0.5) / dimension). Each starts at its first sample that is dense in
// it, its opacity that of the step's length in its own millimetres. The two
// colours are mixed by blending_factor (the reference's weight): 1 shows
// the reference's own frame, 0 the floating study's, and the frame changes
// in proportion to the factor between them. With a cutting plane (texture
// coordinates; points with plane . (p, 1) > 0 are cut away) each study's
// first sample on the kept side is shown opaque.
in vec2 TexCoord;

uniform sampler2D backface_fbo;
uniform sampler2D frontface_fbo;
uniform sampler3D ref_volumetexture;
uniform sampler1D ref_transferfunction;
uniform sampler3D float_volumetexture;
uniform sampler1D float_transferfunction;
uniform int width;
uniform int height;
uniform int depth;
// 0: twice the ray length in each study's own voxels; otherwise the
// samples per ray.
uniform int steps_mode;
uniform mat4 inv_registration_matrix;
uniform vec4 ref_phyDimensions;
uniform vec4 float_phyDimensions;
// Each volume's voxel sides in millimetres (x, y, z); all 0 when not known
// (that volume's opacity is then taken per sample).
uniform vec3 voxel_size;
uniform vec3 float_voxel_size;
uniform float noise_threshold;
// The floating volume's own noise threshold (normalised).
uniform float float_noise_threshold;
uniform float blending_factor;
uniform vec4 clipping_plane;

out vec4 fColor;

const vec4 background = vec4(0.5, 0.5, 0.5, 1.0);

#include ":/raycast_opacity_glsl"

// The floating texture coordinate of reference texture coordinate p.
vec3 floatingCoordinate(vec3 p)
{
    return ((inv_registration_matrix * vec4(ref_phyDimensions.xyz * p - 0.5, 1.0)).xyz + 0.5)
        / float_phyDimensions.xyz;
}

// The part [t0, t1] of the segment a + t (b - a), t in 0 .. 1, that lies in
// the unit cube; false when it misses the cube.
bool insideUnitCube(vec3 a, vec3 b, out float t0, out float t1)
{
    t0 = 0.0;
    t1 = 1.0;
    vec3 run = b - a;
    for (int k = 0; k < 3; ++k) {
        if (run[k] == 0.0) {
            if (a[k] < 0.0 || a[k] > 1.0)
                return false;
            continue;
        }
        float u = -a[k] / run[k];
        float v = (1.0 - a[k]) / run[k];
        t0 = max(t0, min(u, v));
        t1 = min(t1, max(u, v));
    }
    return t1 > t0;
}

// One study's own ray cast, as its own view casts it, from a to b (its
// texture coordinates), the same ray running from pa to pb in reference
// texture coordinates (where the cutting plane is tested): `samples` steps,
// the first sample at or above `threshold` starting the compositing, each
// step's opacity raised to `power`. Background when fewer than two samples
// were composited.
vec4 castStudy(sampler3D volume, sampler1D table, vec3 a, vec3 b, vec3 pa, vec3 pb, float samples, float threshold,
               float power)
{
    vec3 stepVector = (b - a) / samples;
    vec3 planeStep = (pb - pa) / samples;
    bool planar = any(notEqual(clipping_plane, vec4(0.0)));
    bool first = false;
    vec4 colour = vec4(0.0);
    float alpha = 0.0;
    float accumulated = 0.0;
    for (int i = 0; float(i) < samples; ++i) {
        float density = textureLod(volume, a + float(i) * stepVector, 0.0).r;
        if (density >= threshold)
            first = true;
        if (dot(clipping_plane, vec4(pa + float(i) * planeStep, 1.0)) > 0.0 || !first)
            continue;
        vec4 c = textureLod(table, density, 0.0);
        if (planar)
            return vec4(c.rgb, 1.0);
        if (alpha < 0.99) {
            colour.rgb = (1.0 - alpha) * colour.rgb + c.rgb;
            colour.a = stepOpacity(c.a, power) * (1.0 - colour.a) + colour.a;
            accumulated = alpha;
            alpha = colour.a;
        } else {
            return vec4(colour.rgb, 1.0);
        }
    }
    return accumulated == 0.0 ? background : vec4(colour.rgb, 1.0);
}

// The floating study alone, cast by its own grid from where the view ray
// (start to end, reference texture coordinates) enters its grid to where it
// leaves it; background when the ray misses it.
vec4 floatingAlone(vec3 start, vec3 end)
{
    float t0, t1;
    vec3 a = floatingCoordinate(start);
    vec3 b = floatingCoordinate(end);
    if (!insideUnitCube(a, b, t0, t1))
        return background;
    vec3 fa = mix(a, b, t0);
    vec3 fb = mix(a, b, t1);
    float power = 1.0;
    float samples = rayStepsAndOpacityPower(fb - fa, float_phyDimensions.xyz, float_voxel_size, steps_mode, power);
    return castStudy(float_volumetexture, float_transferfunction, fa, fb, mix(start, end, t0), mix(start, end, t1),
                     samples, float_noise_threshold, power);
}

// The reference study alone, cast by its own grid over the view ray (start
// to end, d = end - start), as its own view casts it.
vec4 referenceAlone(vec3 start, vec3 d)
{
    // The opacity is per millimetre of the reference.
    vec3 voxels = vec3(float(width), float(height), float(depth));
    float power = 1.0;
    float steps = rayStepsAndOpacityPower(d, voxels, voxel_size, steps_mode, power);
    vec3 stepVector = d / steps;
    bool planar = any(notEqual(clipping_plane, vec4(0.0)));

    bool on = false;
    vec4 colour = vec4(0.0);
    float alpha = 0.0;
    float previous = 0.0;
    for (int i = 0; float(i) < steps; ++i) {
        vec3 p = start + float(i) * stepVector;
        if (dot(clipping_plane.xyz, p) + clipping_plane.w > 0.0)
            continue;
        float r = textureLod(ref_volumetexture, p, 0.0).r;
        on = on || r >= noise_threshold;
        if (!on)
            continue;
        vec4 c = textureLod(ref_transferfunction, r, 0.0);
        if (planar)
            return vec4(c.rgb, 1.0);
        if (alpha < 0.99) {
            colour.rgb = (1.0 - alpha) * colour.rgb + c.rgb;
            colour.a = stepOpacity(c.a, power) * (1.0 - colour.a) + colour.a;
            previous = alpha;
            alpha = colour.a;
        } else {
            return vec4(colour.rgb, 1.0);
        }
    }
    return previous == 0.0 ? background : vec4(colour.rgb, 1.0);
}

void main()
{
    vec3 start = textureLod(frontface_fbo, TexCoord, 0.0).xyz;
    vec3 end = textureLod(backface_fbo, TexCoord, 0.0).xyz;
    vec3 d = end - start;
    if (d == vec3(0.0)) {
        fColor = background;
        return;
    }
    // Each end is that study's own frame; between them the two frames mix
    // pixel by pixel, so that every step of the factor changes the frame by
    // as much as any other.
    if (blending_factor <= 0.0) {
        fColor = floatingAlone(start, end);
        return;
    }
    vec4 reference = referenceAlone(start, d);
    if (blending_factor >= 1.0) {
        fColor = reference;
        return;
    }
    fColor = vec4(mix(floatingAlone(start, end).rgb, reference.rgb, blending_factor), 1.0);
}
