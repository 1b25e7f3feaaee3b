// The samples along a ray and their opacity per millimetre of ray, shared
// by the ray casts and their depth passes (taken in with
// #include ":/raycast_opacity_glsl"), which so place their samples alike.
// The transfer function's opacity is
// that of half a millimetre of ray, and each sample's opacity is that of its
// own step's length, so the same anatomy looks the same on any grid, step
// count or registration matrix.
const float kReferenceStep = 0.5;

// The samples of a ray running d (texture coordinates) through a volume of
// the given voxel counts: for the automatic setting (stepsMode 0) two per
// voxel along the ray, otherwise stepsMode.
float raySamples(vec3 d, vec3 voxels, int stepsMode)
{
    return stepsMode == 0 ? 2.0 * length(d * voxels) : float(stepsMode);
}

// The power that turns the table's opacity into that of one of the steps
// along a ray whose whole run, in the volume's millimetres, is
// rayMillimetres.
float stepOpacityPower(vec3 rayMillimetres, float steps)
{
    return length(rayMillimetres) / steps / kReferenceStep;
}

// The samples of a ray running d (texture coordinates) through a volume of
// the given voxel counts and voxel sides (millimetres), and the power that
// turns the table's opacity into the opacity of one step's length; the
// power is 1 (opacity per sample) when the voxel's sides are not known.
float rayStepsAndOpacityPower(vec3 d, vec3 voxels, vec3 voxelSize, int stepsMode, out float opacityPower)
{
    float steps = raySamples(d, voxels, stepsMode);
    opacityPower = all(greaterThan(voxelSize, vec3(0.0))) ? stepOpacityPower(d * (voxels * voxelSize), steps) : 1.0;
    return steps;
}

// The power of one step of a ray that crosses voxelRun voxels (x, y, z; the
// whole ray) of a volume of the given voxel sides in the given steps: for a
// second volume sampled along the first one's ray, its run through the
// registration matrix; 1 when the sides are not known.
float voxelRunOpacityPower(vec3 voxelRun, vec3 voxelSize, float steps)
{
    return all(greaterThan(voxelSize, vec3(0.0))) ? stepOpacityPower(voxelRun * voxelSize, steps) : 1.0;
}

// The opacity of one step from the table's opacity a of a reference step:
// 1 - (1 - a)^power, so that opacity accumulates per millimetre.
float stepOpacity(float a, float power)
{
    return 1.0 - pow(clamp(1.0 - a, 0.0, 1.0), power);
}
