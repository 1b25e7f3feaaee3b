#version 330 core
// Meshes, markers and vertex sets: one colour by type: -3 white, -2
// magenta, -1 blue, 0 green, any other red.

uniform int type;

out vec4 fColor;

void main()
{
    if (type == -3)
        fColor = vec4(1.0, 1.0, 1.0, 1.0);
    else if (type == -2)
        fColor = vec4(1.0, 0.0, 1.0, 1.0);
    else if (type == -1)
        fColor = vec4(0.0, 0.0, 1.0, 1.0);
    else if (type == 0)
        fColor = vec4(0.0, 1.0, 0.0, 1.0);
    else
        fColor = vec4(1.0, 0.0, 0.0, 1.0);
}
