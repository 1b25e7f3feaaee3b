#version 330 core
// Cutting-plane trace: slice-plane coordinates through mvp_matrix.

layout(location = 0) in vec3 position;

uniform mat4 mvp_matrix;
uniform vec4 color;

out vec4 vColor;

void main()
{
    gl_Position = mvp_matrix * vec4(position, 1.0);
    vColor = color;
}
