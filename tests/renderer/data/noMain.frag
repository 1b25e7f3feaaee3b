#version 330 core
// Compiles on its own; a program of this stage alone has no fragment main.
out vec4 FragColor;
void shade()
{
    FragColor = vec4(1.0);
}
