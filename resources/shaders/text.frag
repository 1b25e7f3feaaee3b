#version 330 core
// Glyph coverage (the atlas's red channel) times the text's alpha.

in vec2 TexCoord;

uniform sampler2D Sampler;
uniform vec4 TextColor;

out vec4 FragColor;

void main()
{
    float coverage = texture(Sampler, TexCoord).r;
    FragColor = vec4(TextColor.rgb, coverage * TextColor.a);
}
