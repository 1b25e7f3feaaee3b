#version 330 core
// First hit seen from one side of the volume's box: from the front face
// under the fragment, the ray walks along the viewing direction in steps of
// fparam.x (box units) and writes the window depth of the first sample
// above the noise threshold fparam.y in all three channels; white where no
// sample inside the volume exceeds it.
in vec3 TexCoord;

uniform mat4 viewMatrix;
uniform mat4 projMatrix;
uniform mat4 viewMatrixInv;
uniform vec2 fparam;
uniform vec4 scaleFactors;
uniform sampler3D VOLUME;

out vec4 fColor;

void main()
{
    vec3 start = TexCoord * scaleFactors.xyz;
    vec3 direction = normalize((viewMatrixInv * vec4(0.0, 0.0, -1.0, 0.0)).xyz);
    float step = max(fparam.x, 1.0e-4);
    for (float t = 0.0; t <= 1.0; t += step) {
        vec3 p = start + direction * t;
        vec3 q = p / scaleFactors.xyz;
        if (all(greaterThanEqual(q, vec3(0.0))) && all(lessThanEqual(q, vec3(1.0)))
            && textureLod(VOLUME, q, 0.0).r > fparam.y) {
            vec4 clip = projMatrix * viewMatrix * vec4(p, 1.0);
            float z = (clip.z / clip.w + 1.0) * 0.5;
            fColor = vec4(z, z, z, 1.0);
            return;
        }
    }
    fColor = vec4(1.0);
}
