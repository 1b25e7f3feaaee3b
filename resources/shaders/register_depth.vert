#version 330 core
// Box of one volume for the background masking of the registration input:
// positions in the box's own frame (0 .. extent per axis, the largest axis
// 1), texture coordinates 0 or 1 per axis.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 texCoord;

uniform mat4 viewMatrix;
uniform mat4 projMatrix;

out vec3 TexCoord;

void main()
{
    TexCoord = texCoord;
    gl_Position = projMatrix * viewMatrix * vec4(position, 1.0);
}
