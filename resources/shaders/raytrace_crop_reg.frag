#version 330 core
// Fused ray cast of a registration with the reformatting crop: as the
// plain fused ray cast, but the tissue between the layer-0 surface
// (depth_mesh_front) and the selected layer (depth_mesh_back) is skipped;
// both hold the nearest window depth under mvp_matrix, 1 where the surface
// is not drawn. Each study is cast alone on the reference's steps, its
// opacity that of the step's length in its own millimetres, and the two
// pictures mix by blending_factor (the reference's weight). With
// singleLayer the ray ends, opaque, at the second fused sample behind the
// selected layer.
in vec2 TexCoord;

uniform sampler2D backface_fbo;
uniform sampler2D frontface_fbo;
uniform sampler2D depth_mesh_front;
uniform sampler2D depth_mesh_back;
uniform sampler3D ref_volumetexture;
uniform sampler1D ref_transferfunction;
uniform sampler3D float_volumetexture;
uniform sampler1D float_transferfunction;
uniform int width;
uniform int height;
uniform int depth;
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
uniform bool singleLayer;
uniform vec4 scaleFactors;
uniform mat4 mvp_matrix;

out vec4 fColor;

const vec4 background = vec4(0.5, 0.5, 0.5, 1.0);

#include ":/raycast_opacity_glsl"

float windowDepth(vec3 p)
{
    vec4 clip = mvp_matrix * (vec4(2.0 * p - 1.0, 1.0) * scaleFactors);
    return (clip.z + 1.0) * 0.5;
}

// The floating volume's density at reference texture coordinate p (its
// voxel under the inverse registration matrix); 0 outside its grid.
float floatingDensity(vec3 p)
{
    vec3 q
        = ((inv_registration_matrix * vec4(ref_phyDimensions.xyz * p - 0.5, 1.0)).xyz + 0.5) / float_phyDimensions.xyz;
    if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0))))
        return 0.0;
    return textureLod(float_volumetexture, q, 0.0).r;
}

// Each study joins the blend at the first sample that is dense in it (at
// or above its own noise threshold), where its own view starts; before
// that it adds nothing, so a clean study cannot bring in the other's
// background noise. The floating study never joins at factor 1, nor the
// reference at 0.
void joinBlend(float r, float f, float factor, inout bool refOn, inout bool floatOn)
{
    refOn = refOn || (factor > 0.0 && r >= noise_threshold);
    floatOn = floatOn || (factor < 1.0 && f >= float_noise_threshold);
}

// The cast of the ray from start along d at the given factor (1: the
// reference alone, 0: the floating study alone).
vec4 castAt(vec3 start, vec3 d, float factor)
{
    // Each study's opacity is per millimetre of its own: the step's length
    // in the reference's millimetres, and in the floating study's through
    // the registration matrix (reference voxels to floating ones).
    vec3 voxels = vec3(float(width), float(height), float(depth));
    float refPower = 1.0;
    float steps = rayStepsAndOpacityPower(d, voxels, voxel_size, steps_mode, refPower);
    float floatPower = voxelRunOpacityPower(mat3(inv_registration_matrix) * (d * voxels), float_voxel_size, steps);
    vec3 stepVector = d / steps;
    bool planar = any(notEqual(clipping_plane, vec4(0.0)));
    float front = textureLod(depth_mesh_front, TexCoord, 0.0).r;
    float back = textureLod(depth_mesh_back, TexCoord, 0.0).r;
    bool surfaces = front < 1.0 || back < 1.0;

    int cross = 0;
    bool sum = true;
    bool refOn = false;
    bool floatOn = false;
    vec4 colour = vec4(0.0);
    float alpha = 0.0;
    float previous = 0.0;
    for (int i = 0; float(i) < steps; ++i) {
        vec3 p = start + float(i) * stepVector;
        if (dot(clipping_plane.xyz, p) + clipping_plane.w > 0.0)
            continue;
        float r = textureLod(ref_volumetexture, p, 0.0).r;
        float f = floatingDensity(p);
        joinBlend(r, f, factor, refOn, floatOn);
        if (!refOn && !floatOn)
            continue;
        vec4 refColour = refOn ? textureLod(ref_transferfunction, r, 0.0) : vec4(0.0);
        vec4 floatColour = floatOn ? textureLod(float_transferfunction, f, 0.0) : vec4(0.0);
        vec4 fused = mix(floatColour, refColour, factor);
        if (planar)
            return vec4(fused.rgb, 1.0);
        if (surfaces) {
            float z = windowDepth(p);
            if (cross == 0) {
                if (z > front) {
                    cross = 1;
                    sum = false;
                }
            } else if (!sum) {
                if (z > back)
                    sum = true;
            } else if (z > back && singleLayer) {
                return vec4(fused.rgb, 1.0);
            }
        }
        if (!sum)
            continue;
        if (alpha < 0.99) {
            colour.rgb = (1.0 - alpha) * colour.rgb + fused.rgb;
            float fusedAlpha
                = mix(stepOpacity(floatColour.a, floatPower), stepOpacity(refColour.a, refPower), factor);
            colour.a = fusedAlpha * (1.0 - colour.a) + colour.a;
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
    // Each end is that study's cast alone; between them the two mix pixel
    // by pixel, so that every step of the factor changes the frame alike.
    if (blending_factor <= 0.0 || blending_factor >= 1.0) {
        fColor = castAt(start, d, blending_factor <= 0.0 ? 0.0 : 1.0);
        return;
    }
    fColor = vec4(mix(castAt(start, d, 0.0).rgb, castAt(start, d, 1.0).rgb, blending_factor), 1.0);
}
