#version 330 core
// Depth of a reformatting surface: the fragment's window depth in all
// three colour channels. The target's depth test keeps the nearest or the
// farthest surface.
out vec4 fColor;

void main()
{
    float z = gl_FragCoord.z;
    fColor = vec4(z, z, z, 1.0);
}
