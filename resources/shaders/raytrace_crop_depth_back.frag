#version 330 core
// Back surface depth of the peeled head: as the front pass, walking from
// the exit to the entry point against the far maps of the two surfaces
// (depth_mesh_front the outer, depth_mesh_back the inner), the comparisons
// mirrored; the stretch is left out only where both surfaces are drawn.
in vec2 TexCoord;

uniform sampler2D backface_fbo;
uniform sampler2D frontface_fbo;
uniform sampler2D depth_mesh_front;
uniform sampler2D depth_mesh_back;
uniform sampler3D volumetexture;
uniform int width;
uniform int height;
uniform int depth;
uniform int steps_mode;
uniform float noise_threshold;
uniform vec4 clipping_plane;
uniform vec4 scaleFactors;
uniform mat4 mvp_matrix;

out vec4 fColor;

#include ":/raycast_opacity_glsl"

float windowDepth(vec3 p)
{
    vec4 clip = mvp_matrix * (vec4(2.0 * p - 1.0, 1.0) * scaleFactors);
    return (clip.z + 1.0) * 0.5;
}

void main()
{
    vec3 start = textureLod(frontface_fbo, TexCoord, 0.0).xyz;
    vec3 end = textureLod(backface_fbo, TexCoord, 0.0).xyz;
    vec3 d = end - start;
    fColor = vec4(1.0);
    if (d == vec3(0.0))
        return;
    // Placed as the ray casts place theirs.
    float steps = raySamples(d, vec3(width, height, depth), steps_mode);
    vec3 stepVector = d / steps;
    float front = textureLod(depth_mesh_front, TexCoord, 0.0).x;
    float back = textureLod(depth_mesh_back, TexCoord, 0.0).x;
    bool surfaces = front < 1.0 && back < 1.0;
    bool first = false;
    bool removed = false;
    bool passed = false;
    for (int i = 0; float(i) < steps; ++i) {
        vec3 p = end - float(i) * stepVector;
        if (dot(clipping_plane, vec4(p, 1.0)) > 0.0)
            continue;
        if (textureLod(volumetexture, p, 0.0).r >= noise_threshold)
            first = true;
        if (!first)
            continue;
        float z = windowDepth(p);
        if (surfaces) {
            if (!passed && z < front) {
                passed = true;
                removed = true;
                continue;
            }
            if (removed) {
                // The first sample beyond the inner surface hits.
                if (!(z < back))
                    continue;
                removed = false;
            }
        }
        fColor = vec4(z, z, z, 1.0);
        return;
    }
}
