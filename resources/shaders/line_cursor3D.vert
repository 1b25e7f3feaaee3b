#version 330 core
// Paint stroke: positions already in clip coordinates of the current
// viewport.

layout(location = 0) in vec3 position;

void main()
{
    gl_Position = vec4(position, 1.0);
}
