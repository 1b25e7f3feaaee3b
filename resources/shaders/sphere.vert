#version 330 core
// Overlay primitives: model coordinates through ModelViewMatrix and
// ProjectionMatrix (column-major).

uniform mat4 ModelViewMatrix;
uniform mat4 ProjectionMatrix;

layout(location = 0) in vec3 verCoord;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in vec3 normal;

out vec2 vTexCoord;
out vec3 vNormal;
out vec3 vWindow;
out vec4 vOriginClip;

void main()
{
    vec4 clip = ProjectionMatrix * ModelViewMatrix * vec4(verCoord, 1.0);
    gl_Position = clip;
    vTexCoord = texCoord;
    vNormal = normal;
    vWindow = (clip.xyz / clip.w) * 0.5 + 0.5;
    vOriginClip = ProjectionMatrix * ModelViewMatrix * vec4(0.0, 0.0, 0.0, 1.0);
}
