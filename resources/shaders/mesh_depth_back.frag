#version 330 core
// Back surface depth: as the front surface depth, walking each ray from its
// exit towards its entry, without the cutting plane. White where the ray
// meets nothing or misses the box.

in vec2 TexCoord;

uniform sampler3D volumetexture;
uniform sampler1D transferfunction;
uniform sampler2D backface_fbo;
uniform sampler2D frontface_fbo;
uniform int width;
uniform int height;
uniform int depth;
uniform int steps_mode;
uniform float noise_threshold;
uniform mat4 mvp_matrix;
uniform vec4 scaleFactors;

out vec4 fColor;

#include ":/raycast_opacity_glsl"

void main()
{
    vec3 start = texture(frontface_fbo, TexCoord).xyz;
    vec3 end = texture(backface_fbo, TexCoord).xyz;
    vec3 d = end - start;
    fColor = vec4(1.0);
    if (start == end)
        return;
    // Placed as the ray casts place theirs.
    float steps = raySamples(d, vec3(width, height, depth), steps_mode);
    vec3 stepVector = d / steps;
    for (int i = 0; float(i) < steps; ++i) {
        vec3 p = end - float(i) * stepVector;
        float v = texture(volumetexture, p).r;
        if (v >= noise_threshold && (noise_threshold > 0.0 || texture(transferfunction, v).a > 0.0)) {
            vec4 clip = mvp_matrix * (vec4(2.0 * p - 1.0, 1.0) * scaleFactors);
            float z = (clip.z + 1.0) * 0.5;
            fColor = vec4(z, z, z, 1.0);
            return;
        }
    }
}
