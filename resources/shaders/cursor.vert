#version 330 core
// Cursor marker: clip-space positions, no matrix.

layout(location = 0) in vec3 position;

out vec2 vTexCoord2;
out vec3 vTexCoord3;

void main()
{
    gl_Position = vec4(position, 1.0);
    vTexCoord2 = (position.xy + 1.0) * 0.5;
    vTexCoord3 = (position + 1.0) * 0.5;
}
