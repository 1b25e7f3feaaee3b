#version 330 core
// Paint stroke: opaque white.

out vec4 fColor;

void main()
{
    fColor = vec4(1.0);
}
