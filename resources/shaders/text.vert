#version 330 core
// One point per character of a screen text. The geometry stage places the
// character's quad from its code and its position in the text.

in int Character;

flat out int vCode;
flat out int vIndex;

void main()
{
    vCode = Character;
    vIndex = gl_VertexID;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
