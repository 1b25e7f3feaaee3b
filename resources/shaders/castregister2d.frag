#version 330 core
// Fused registration slice: the reference volume's colour at the fragment
// and the floating volume's colour at the same place under the inverse
// registration matrix (reference voxel coordinates to floating ones), each
// through its own study's table, mixed by blending_factor (the reference's
// weight). Outside the floating volume its texture border (0) is looked up.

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
    vec4 pt = vec4(ref_phyDimensions.xyz * vTexCoord, 1.0);
    vec4 q = (inv_registration_matrix * pt) / vec4(float_phyDimensions.xyz, 1.0);
    float f = texture(float_volumetexture, q.xyz).r;
    vec3 floatingColour = texture(float_transferfunction, f).rgb;
    FragColor = vec4(floatingColour * (1.0 - blending_factor) + referenceColour * blending_factor, 1.0);
}
