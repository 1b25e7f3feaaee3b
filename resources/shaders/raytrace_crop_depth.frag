#version 330 core
// Front surface depth of the peeled head: the window depth of the first
// sample, entry to exit, that the crop ray cast composites. After the first
// sample at or above the noise threshold every sample hits, except the
// stretch between the outer surface (depth_mesh_front) and the inner one
// (depth_mesh_back) where a pixel sees either; a ray that passed the outer
// surface where no inner surface is drawn meets nothing (white). The
// comparisons are strict, as in the crop ray cast, so both passes peel the
// same samples.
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
    bool surfaces = front < 1.0 || back < 1.0;
    bool first = false;
    bool removed = false;
    bool passed = false;
    for (int i = 0; float(i) < steps; ++i) {
        vec3 p = start + float(i) * stepVector;
        if (dot(clipping_plane, vec4(p, 1.0)) > 0.0)
            continue;
        if (textureLod(volumetexture, p, 0.0).r >= noise_threshold)
            first = true;
        if (!first)
            continue;
        float z = windowDepth(p);
        if (surfaces) {
            if (!passed && z > front) {
                passed = true;
                removed = true;
                if (back >= 1.0)
                    return;
                continue;
            }
            if (removed) {
                // The first sample beyond the inner surface hits.
                if (!(z > back))
                    continue;
                removed = false;
            }
        }
        fColor = vec4(z, z, z, 1.0);
        return;
    }
}
