#version 330 core
// Glyph coverage (the atlas's red channel) times the text's alpha.
//
// TexCoord has three components, the third always 0 and added to the
// coverage so that it is read: the text then has the same interpolated
// inputs as the slice (one three-component coordinate) and as the 3D view's
// entry and exit faces. A software rasteriser that builds its triangle
// set-up code for each layout of interpolated inputs, in each context,
// builds it once in a view for both of its draws.

in vec3 TexCoord;

uniform sampler2D Sampler;
uniform vec4 TextColor;

out vec4 FragColor;

void main()
{
    float coverage = texture(Sampler, TexCoord.xy).r + TexCoord.z;
    FragColor = vec4(TextColor.rgb, coverage * TextColor.a);
}
