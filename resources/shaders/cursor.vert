#version 330 core
// Cursor marker: the cross's vertices lie around its centre in units of the
// view's square (normalised device coordinates); the centre, in slice-plane
// coordinates, goes through mvp_matrix as the slice does. The cross thus
// stays on the cursor point under zoom, pan and rotation and keeps its size
// and its upright bars on the screen.

layout(location = 0) in vec3 position;

uniform mat4 mvp_matrix;
uniform vec2 centre;

void main()
{
    vec4 c = mvp_matrix * vec4(centre, 0.0, 1.0);
    gl_Position = vec4(c.xy / c.w + (position.xy - centre), -1.0, 1.0);
}
