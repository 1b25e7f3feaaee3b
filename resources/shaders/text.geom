#version 330 core
// Turns one character point into a quad textured from the glyph atlas.
//
// RenderOrigin: centre of the text's first quad, normalised device
// coordinates. RenderSize: half the width and half the height of one quad,
// the same units; characters advance by one quad width. The atlas holds
// codes 32 to 127 in 16 columns and 6 rows counted from the bottom of the
// picture; texture T grows from the picture's top row (0) to its bottom row
// (1). CellSize is one cell in texture units, CellOffset half a texel.

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

flat in int vCode[];
flat in int vIndex[];

uniform vec2 RenderOrigin;
uniform vec2 RenderSize;
uniform vec2 CellSize;
uniform vec2 CellOffset;

out vec2 TexCoord;

void main()
{
    vec2 P = vec2(RenderOrigin.x + float(vIndex[0]) * RenderSize.x * 2.0, RenderOrigin.y);
    vec2 U = vec2(RenderSize.x, 0.0);
    vec2 V = vec2(0.0, RenderSize.y);

    int glyph = clamp(vCode[0] - 32, 0, 96);
    int row = glyph / 16 + 1;
    int column = glyph % 16;
    float s0 = CellOffset.x + CellSize.x * float(column);
    float t0 = CellOffset.y + 1.0 - CellSize.y * float(row);
    float s1 = s0 + CellSize.x - CellOffset.x;
    float t1 = t0 + CellSize.y;

    gl_Position = vec4(P - U - V, 0.0, 1.0);
    TexCoord = vec2(s0, t1);
    EmitVertex();
    gl_Position = vec4(P + U - V, 0.0, 1.0);
    TexCoord = vec2(s1, t1);
    EmitVertex();
    gl_Position = vec4(P - U + V, 0.0, 1.0);
    TexCoord = vec2(s0, t0);
    EmitVertex();
    gl_Position = vec4(P + U + V, 0.0, 1.0);
    TexCoord = vec2(s1, t0);
    EmitVertex();
    EndPrimitive();
}
