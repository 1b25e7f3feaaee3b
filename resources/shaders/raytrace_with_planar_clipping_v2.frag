#version 330 core
// Ray cast of the volume between the clipping box's entry and exit points
// (texture coordinates 0 .. 1 read from the two face images), through the
// transfer function, with the noise threshold, an optional cutting plane
// (in texture coordinates; points with plane . (p, 1) > 0 are cut away)
// and the red slab of the reformatting cut.
in vec2 TexCoord;

uniform sampler2D backface_fbo;
uniform sampler2D frontface_fbo;
uniform sampler3D volumetexture;
uniform sampler1D transferfunction;
uniform int width;
uniform int height;
uniform int depth;
// 0: twice the ray length in voxels; otherwise the samples per ray.
uniform int steps_mode;
// The voxel's sides in millimetres (x, y, z); all 0 when not known (the
// steps then count voxels and the opacity is taken per sample).
uniform vec3 voxel_size;
uniform float noise_threshold;
uniform vec4 clipping_plane;
uniform vec4 planeAxialCR;
uniform bool enableFastCR;
uniform bool state_MPR_smoothing;
// Empty-space skipping: per block of block_size^3 voxels the largest
// sample a trilinear read inside it can return, and the density below
// which the transfer function is fully transparent. Samples skipped
// through a block are those that would change nothing: below the noise
// threshold before the first dense sample, or transparent before anything
// was composited.
uniform sampler3D block_maximum;
uniform int block_size;
uniform bool skip_empty;
uniform float transparent_below;

out vec4 fColor;

const vec4 background = vec4(0.5, 0.5, 0.5, 1.0);
// What a filtered read may round above the largest texel it mixes.
const float readMargin = 2.0 / 65535.0;

// The density at p smoothed by a 3 x 3 Gaussian (1/16 corners, 1/8 edges,
// 1/4 centre) laid in the cutting plane; sp is half a voxel per axis.
// Only offsets inside the volume contribute.
float planeSmoothedDensity(vec3 p, vec3 sp)
{
    vec4 n = clipping_plane;
    float sum = 0.0;
    for (int b = -1; b <= 1; ++b) {
        for (int a = -1; a <= 1; ++a) {
            float weight = (a == 0 && b == 0) ? 0.25 : (a == 0 || b == 0) ? 0.125 : 0.0625;
            vec3 q;
            if (abs(n.x) <= abs(n.y) && abs(n.x) <= abs(n.z)) {
                q.xy = p.xy + vec2(float(a) * sp.x, float(b) * sp.y);
                q.z = n.z == 0.0 ? p.z : -(n.w + n.x * q.x + n.y * q.y) / n.z;
            } else if (abs(n.y) <= abs(n.x) && abs(n.y) <= abs(n.z)) {
                q.yz = p.yz + vec2(float(a) * sp.y, float(b) * sp.z);
                q.x = n.x == 0.0 ? p.x : -(n.w + n.y * q.y + n.z * q.z) / n.x;
            } else {
                q.xz = p.xz + vec2(float(b) * sp.x, float(a) * sp.z);
                q.y = n.y == 0.0 ? p.y : -(n.w + n.x * q.x + n.z * q.z) / n.y;
            }
            if (all(greaterThanEqual(q, vec3(0.0))) && all(lessThanEqual(q, vec3(1.0))))
                sum += textureLod(volumetexture, q, 0.0).r * weight;
        }
    }
    return sum;
}

#include ":/raycast_opacity_glsl"

void main()
{
    vec3 start = textureLod(frontface_fbo, TexCoord, 0.0).xyz;
    vec3 end = textureLod(backface_fbo, TexCoord, 0.0).xyz;
    vec3 d = end - start;
    // Outside the box both faces hold the clear colour.
    if (d == vec3(0.0))
        discard;

    vec3 voxels = vec3(float(width), float(height), float(depth));
    float opacityPower = 1.0;
    float steps = rayStepsAndOpacityPower(d, voxels, voxel_size, steps_mode, opacityPower);
    vec3 stepVector = d / steps;
    vec3 sp = vec3(0.5) / voxels;
    bool planar = any(notEqual(clipping_plane, vec4(0.0)));

    bool first = false;
    vec4 colour = vec4(0.0);
    float alpha = 0.0;
    float accumulated = 0.0;
    // Transparent samples change nothing only where no cut face is shown
    // and no slab is drawn.
    bool mayComposite = !planar && !enableFastCR;
    vec3 voxelStep = stepVector * voxels;
    float blockEdge = float(block_size);
    ivec3 lastBlock = textureSize(block_maximum, 0) - 1;
    int i = 0;
    float planeStep = dot(clipping_plane.xyz, stepVector);
    while (float(i) < steps) {
        vec3 p = start + float(i) * stepVector;
        // Once the compositing has started, the cut-away samples do
        // nothing: step over them (the margins keep rounding out of it).
        if (planar && first) {
            float side = dot(clipping_plane, vec4(p, 1.0));
            if (side > 1.0e-5) {
                if (planeStep >= 0.0)
                    break;
                i += max(1, int(min(floor(side / -planeStep), steps)) - 1);
                continue;
            }
        }
        if (skip_empty && (!first || (mayComposite && alpha == 0.0 && colour.rgb == vec3(0.0)))) {
            vec3 v = p * voxels;
            ivec3 block = clamp(ivec3(floor(v / blockEdge)), ivec3(0), lastBlock);
            float maximum = texelFetch(block_maximum, block, 0).r + readMargin;
            if ((!first && maximum < noise_threshold) || (first && maximum < transparent_below)) {
                // Every sample up to where the ray leaves the block.
                vec3 lo = vec3(block) * blockEdge;
                vec3 hi = lo + blockEdge;
                vec3 toExit = vec3(1.0e30);
                for (int k = 0; k < 3; ++k) {
                    if (voxelStep[k] > 0.0)
                        toExit[k] = (hi[k] - v[k]) / voxelStep[k];
                    else if (voxelStep[k] < 0.0)
                        toExit[k] = (lo[k] - v[k]) / voxelStep[k];
                }
                float inside = clamp(min(toExit.x, min(toExit.y, toExit.z)), 0.0, steps);
                i += 1 + int(floor(inside));
                continue;
            }
        }
        ++i;
        float density = textureLod(volumetexture, p, 0.0).r;
        // A dense sample starts the compositing, even on the cut-away side.
        if (density >= noise_threshold)
            first = true;
        float side = dot(clipping_plane, vec4(p, 1.0));
        if (side > 0.0 || !first)
            continue;
        vec4 c = textureLod(transferfunction, density, 0.0);
        if (planar) {
            // The first sample behind the plane shows the cut face.
            if (!state_MPR_smoothing || side < -0.01)
                fColor = vec4(c.rgb, 1.0);
            else
                fColor = vec4(textureLod(transferfunction, planeSmoothedDensity(p, sp), 0.0).rgb, 1.0);
            return;
        }
        if (alpha < 0.99) {
            colour.rgb = (1.0 - alpha) * colour.rgb + c.rgb;
            colour.a = stepOpacity(c.a, opacityPower) * (1.0 - colour.a) + colour.a;
            accumulated = alpha;
            alpha = colour.a;
            if (enableFastCR) {
                float slab = dot(planeAxialCR, vec4(p, 1.0));
                if (slab > 0.0 && slab < 0.01) {
                    fColor = vec4(0.7, 0.0, 0.0, 1.0);
                    return;
                }
            }
        } else {
            fColor = vec4(colour.rgb, 1.0);
            return;
        }
    }
    fColor = accumulated == 0.0 ? background : vec4(colour.rgb, 1.0);
}
