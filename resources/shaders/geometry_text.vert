#version 330 core
// One point per character of a 3D label. Every vertex sits at the label's
// anchor, the origin of its local frame; the anchor's window position
// (normalised device coordinates mapped to 0..1, depth included) goes on
// for the depth test against the volume.

uniform mat4 MVP;

in int Character;

flat out int vCode;
flat out int vIndex;
flat out vec3 vAnchorWindow;

void main()
{
    vCode = Character;
    vIndex = gl_VertexID;
    vec4 clip = MVP * vec4(0.0, 0.0, 0.0, 1.0);
    gl_Position = clip;
    vAnchorWindow = (clip.xyz / clip.w) * 0.5 + 0.5;
}
