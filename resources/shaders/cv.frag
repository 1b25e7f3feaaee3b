#version 330 core
// Crop curve: opaque green.

uniform int type;

out vec4 FragColor;

void main()
{
    FragColor = vec4(0.0, 1.0, 0.0, 1.0);
}
