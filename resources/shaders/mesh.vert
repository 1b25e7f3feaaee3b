#version 330 core
// Meshes, markers and vertex sets: positions in scaled cube coordinates
// (already multiplied by the scale factors) through mvp_matrix.

layout(location = 0) in vec4 position;

uniform mat4 mvp_matrix;
uniform vec4 scaleFactors;

void main()
{
    gl_Position = mvp_matrix * position;
}
