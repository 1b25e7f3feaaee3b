#version 330 core
// Slice quad: slice-plane coordinates through mvp_matrix; the 3D texture
// coordinate of the corner goes on unchanged.

layout(location = 0) in vec4 position;
layout(location = 1) in vec3 texCoord;

uniform mat4 mvp_matrix;
uniform vec4 scaleFactors;

out vec3 vTexCoord;

void main()
{
    gl_Position = mvp_matrix * position;
    vTexCoord = texCoord;
}
