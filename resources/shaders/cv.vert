#version 330 core
// Crop curve: points in the view's normalised device coordinates, at the
// far depth, no view transform.

layout(location = 0) in vec2 position;

void main()
{
    gl_Position = vec4(position, 1.0, 1.0);
}
