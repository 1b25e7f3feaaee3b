#version 330 core
// Fused registration slice: the reference volume's colour at the fragment
// and the floating volume's colour at the same place under the inverse
// registration matrix, each through its own study's table, mixed by
// blending_factor (the reference's weight). The matrix maps reference voxel
// indices to floating ones, voxel i's centre at index i (texture coordinate
// (i + 0.5) / dimension). Outside the floating volume its texture border
// (0) is looked up.

in vec3 vTexCoord;

uniform sampler1D ref_transferfunction;
uniform sampler3D ref_volumetexture;
uniform sampler1D float_transferfunction;
uniform sampler3D float_volumetexture;
uniform vec4 ref_phyDimensions;
uniform vec4 float_phyDimensions;
uniform float blending_factor;
uniform mat4 inv_registration_matrix;

out vec4 FragColor;

void main()
{
    float r = texture(ref_volumetexture, vTexCoord).r;
    vec3 referenceColour = texture(ref_transferfunction, r).rgb;
    vec4 pt = vec4(ref_phyDimensions.xyz * vTexCoord - 0.5, 1.0);
    vec4 q = (inv_registration_matrix * pt + vec4(0.5, 0.5, 0.5, 0.0)) / vec4(float_phyDimensions.xyz, 1.0);
    float f = texture(float_volumetexture, q.xyz).r;
    vec3 floatingColour = texture(float_transferfunction, f).rgb;
    FragColor = vec4(floatingColour * (1.0 - blending_factor) + referenceColour * blending_factor, 1.0);
}
