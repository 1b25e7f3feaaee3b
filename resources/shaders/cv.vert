#version 330 core
// Crop curve: points in the slice quad's coordinates, moved with the slice
// by the view's zoom, pan and rotation, at the far depth.

layout(location = 0) in vec2 position;
uniform mat4 mvp_matrix;

void main()
{
    vec4 p = mvp_matrix * vec4(position, 0.0, 1.0);
    gl_Position = vec4(p.xy / p.w, 1.0, 1.0);
}
