#version 330 core
in vec2 TexCoord;

uniform sampler2D raycast_fbo;

out vec4 fColor;

void main()
{
    fColor = texture(raycast_fbo, TexCoord);
}
