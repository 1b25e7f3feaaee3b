#version 330 core
// Clipping-box faces coloured by their own texture coordinates: the colour
// of a pixel is where its ray enters (front faces) or leaves (back faces)
// the box. Positions are cube coordinates (-1 .. 1), drawn scaled by the
// volume's aspect.
layout(location = 0) in vec4 position;

uniform mat4 mvp_matrix;
uniform vec4 scaleFactors;

out vec4 vColor;

void main()
{
    vColor = (position + 1.0) * 0.5;
    gl_Position = mvp_matrix * (scaleFactors * position);
}
