#version 330 core
// One layer of the volume's block-maximum grid: each texel holds the
// largest sample of its block of block_size^3 voxels and of the voxel ring
// around it (the voxels a trilinear sample inside the block can reach).
uniform sampler3D volumetexture;
uniform int block_size;
uniform int layer;

out vec4 fColor;

void main()
{
    ivec3 size = textureSize(volumetexture, 0);
    ivec3 cell = ivec3(ivec2(gl_FragCoord.xy), layer);
    ivec3 lo = max(cell * block_size - 1, ivec3(0));
    ivec3 hi = min(cell * block_size + block_size, size - 1);
    float maximum = 0.0;
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x)
                maximum = max(maximum, texelFetch(volumetexture, ivec3(x, y, z), 0).r);
    fColor = vec4(maximum, 0.0, 0.0, 1.0);
}
