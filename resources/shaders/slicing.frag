#version 330 core
// Slice colour: the volume's density (red) looked up in the study's
// transfer function; window and level live in that table.

in vec3 vTexCoord;

uniform sampler3D volumetexture;
uniform sampler1D transferfunction;

out vec4 FragColor;

void main()
{
    float density = texture(volumetexture, vTexCoord).r;
    FragColor = vec4(texture(transferfunction, density).rgb, 1.0);
}
