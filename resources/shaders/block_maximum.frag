#version 330 core
// The volume's block-maximum grid: each texel holds the
// largest sample of its block of block_size^3 voxels and of the voxel ring
// around it (the voxels a trilinear sample inside the block can reach).
uniform sampler3D volumetexture;
uniform int block_size;
// The grid's layers lie side by side in rows of layers_per_row; texels
// past the last layer are left as they are.
uniform ivec3 grid;
uniform int layers_per_row;

out vec4 fColor;

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec2 place = pixel / grid.xy;
    int layer = place.y * layers_per_row + place.x;
    if (place.x >= layers_per_row || layer >= grid.z)
        discard;
    ivec3 size = textureSize(volumetexture, 0);
    ivec3 cell = ivec3(pixel - place * grid.xy, layer);
    ivec3 lo = max(cell * block_size - 1, ivec3(0));
    ivec3 hi = min(cell * block_size + block_size, size - 1);
    float maximum = 0.0;
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x)
                maximum = max(maximum, texelFetch(volumetexture, ivec3(x, y, z), 0).r);
    fColor = vec4(maximum, 0.0, 0.0, 1.0);
}
