#version 330 core
// The quad of a screen text (see text.geom), laid out in the label's own
// plane (its virtual viewport spans -1..1 in local x and y, z 0) and taken
// to clip space by MVP.

layout(points) in;
layout(triangle_strip, max_vertices = 4) out;

flat in int vCode[];
flat in int vIndex[];
flat in vec3 vAnchorWindow[];

uniform mat4 MVP;
uniform vec2 RenderOrigin;
uniform vec2 RenderSize;
uniform vec2 CellSize;
uniform vec2 CellOffset;

out vec2 TexCoord;
flat out vec3 AnchorWindow;

void corner(vec2 position, vec2 texCoord)
{
    gl_Position = MVP * vec4(position, 0.0, 1.0);
    TexCoord = texCoord;
    AnchorWindow = vAnchorWindow[0];
    EmitVertex();
}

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

    corner(P - U - V, vec2(s0, t1));
    corner(P + U - V, vec2(s1, t1));
    corner(P - U + V, vec2(s0, t0));
    corner(P + U + V, vec2(s1, t0));
    EndPrimitive();
}
