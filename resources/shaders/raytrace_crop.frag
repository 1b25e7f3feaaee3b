#version 330 core
// Ray cast of the peeled head: the volume between the clipping box's entry
// and exit points, composited in front of the outer reformatting surface
// and behind the inner one, with the stretch between the two left out.
// depth_mesh_front and depth_mesh_back hold the nearest window depth of
// the outer and of the inner surface (1 where a surface is not drawn); the
// sample depths are taken under mvp_matrix, the matrix the surfaces were
// drawn with. With singleLayer the ray ends at the second sample beyond
// the inner surface, opaque: a layer one sample thick.
in vec2 TexCoord;

uniform sampler2D backface_fbo;
uniform sampler2D frontface_fbo;
uniform sampler2D depth_mesh_front;
uniform sampler2D depth_mesh_back;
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
uniform bool singleLayer;
uniform vec4 clipping_plane;
uniform vec4 scaleFactors;
uniform mat4 mvp_matrix;

out vec4 fColor;

const vec4 background = vec4(0.5, 0.5, 0.5, 1.0);

float windowDepth(vec3 p)
{
    vec4 clip = mvp_matrix * (vec4(2.0 * p - 1.0, 1.0) * scaleFactors);
    return (clip.z + 1.0) * 0.5;
}

#include ":/raycast_opacity_glsl"

void main()
{
    vec3 start = textureLod(frontface_fbo, TexCoord, 0.0).xyz;
    vec3 end = textureLod(backface_fbo, TexCoord, 0.0).xyz;
    vec3 d = end - start;
    fColor = background;
    if (d == vec3(0.0))
        return;

    float opacityPower = 1.0;
    vec3 voxels = vec3(float(width), float(height), float(depth));
    float steps = rayStepsAndOpacityPower(d, voxels, voxel_size, steps_mode, opacityPower);
    vec3 stepVector = d / steps;
    float front = textureLod(depth_mesh_front, TexCoord, 0.0).x;
    float back = textureLod(depth_mesh_back, TexCoord, 0.0).x;
    bool surfaces = front < 1.0 || back < 1.0;
    bool planar = any(notEqual(clipping_plane, vec4(0.0)));

    int cross = 0;
    bool sum = true;
    bool first = false;
    vec4 colour = vec4(0.0);
    float alpha = 0.0;
    float accumulated = 0.0;
    for (int i = 0; float(i) < steps; ++i) {
        vec3 p = start + float(i) * stepVector;
        if (dot(clipping_plane, vec4(p, 1.0)) > 0.0)
            continue;
        float density = textureLod(volumetexture, p, 0.0).r;
        if (density >= noise_threshold)
            first = true;
        if (!first)
            continue;
        vec4 c = textureLod(transferfunction, density, 0.0);
        // With a cutting plane the cut face is shown.
        if (planar) {
            fColor = vec4(c.rgb, 1.0);
            return;
        }
        if (surfaces) {
            float z = windowDepth(p);
            if (cross == 0 && z > front) {
                // Past the outer surface: the peeled stretch begins.
                cross = 1;
                sum = false;
            } else if (cross == 1 && sum && z > back) {
                if (singleLayer) {
                    fColor = vec4(c.rgb, 1.0);
                    return;
                }
            } else if (cross == 1 && z > back) {
                // Past the inner surface: compositing resumes.
                sum = true;
            }
        }
        if (!sum)
            continue;
        if (alpha < 0.99) {
            colour.rgb = (1.0 - alpha) * colour.rgb + c.rgb;
            colour.a = stepOpacity(c.a, opacityPower) * (1.0 - colour.a) + colour.a;
            accumulated = alpha;
            alpha = colour.a;
        } else {
            fColor = vec4(colour.rgb, 1.0);
            return;
        }
    }
    fColor = accumulated == 0.0 ? background : vec4(colour.rgb, 1.0);
}
