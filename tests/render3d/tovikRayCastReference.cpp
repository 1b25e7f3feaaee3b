/*
 * Rebuilds on the CPU the picture of the ray-cast stage, one pixel at a time. render sends each
 * pixel centre through castRay, which cuts the eye ray with the box and marches from the viewer
 * inwards, turning volume samples into table colours until the ray is opaque, meets the cutting
 * plane or ends. All methods are const and read only the public fields, so the caller must fill
 * volume, dimensions, table and view state beforehand.
 */
#include "tovikRayCastReference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// A texture coordinate as the 16-bit face images keep it.
float quantised16(float t)
{
    const float c = std::min(1.0f, std::max(0.0f, t));
    return std::round(c * 65535.0f) / 65535.0f;
}
}

float tovikRayCastReference::sampleVolume(const vmath::Vector3f& t) const
{
    // Texel centres lie at (i + 0.5) / n, hence the half: with 24 voxels, t = 0.5 gives 11.5,
    // midway between voxels 11 and 12. At t = 0 half the weight falls outside and counts as zero.
    const float u[3] = {t.x * dimensions[0] - 0.5f, t.y * dimensions[1] - 0.5f, t.z * dimensions[2] - 0.5f};
    int i0[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const float fl = std::floor(u[k]);
        i0[k] = static_cast<int>(fl);
        f[k] = u[k] - fl;
    }
    auto texel = [this](int x, int y, int z) -> float {
        if (x < 0 || y < 0 || z < 0 || x >= dimensions[0] || y >= dimensions[1] || z >= dimensions[2])
            return 0.0f;
        return volume[(static_cast<std::size_t>(z) * dimensions[1] + y) * dimensions[0] + x];
    };
    float sum = 0.0f;
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const float w = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
        if (w != 0.0f)
            sum += w * texel(i0[0] + dx, i0[1] + dy, i0[2] + dz);
    }
    return sum;
}

std::array<float, 4> tovikRayCastReference::sampleTable(float density) const
{
    const int n = static_cast<int>(table.size() / 4);
    const float u = density * n - 0.5f;
    const float fl = std::floor(u);
    const float f = u - fl;
    // Both neighbours are clamped, so the ends repeat their entry: with 256 entries, density 1
    // gives u = 255.5 and reads entry 255 twice.
    const int a = std::min(n - 1, std::max(0, static_cast<int>(fl)));
    const int b = std::min(n - 1, std::max(0, static_cast<int>(fl) + 1));
    std::array<float, 4> c;
    for (int k = 0; k < 4; ++k)
        c[k] = ((1 - f) * table[a * 4 + k] + f * table[b * 4 + k]) / 255.0f;
    return c;
}

bool tovikRayCastReference::castRay(float x, float y, std::array<float, 3>& result) const
{
    // The eye ray through the pixel, in cube coordinates: o + z d for eye
    // depth z (the viewer looks down the eye's -z, so larger z is nearer).
    const vmath::Matrix4f inverse = modelView.inverse();
    const vmath::Vector4f o4 = inverse * vmath::Vector4f(x, y, 0.0f, 1.0f);
    // With w = 0 the translation drops out, and the direction is the same for every pixel: the
    // projection is parallel.
    const vmath::Vector4f d4 = inverse * vmath::Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    const float s[3] = {scaleFactors.x, scaleFactors.y, scaleFactors.z};
    const float o[3] = {o4.x / s[0], o4.y / s[1], o4.z / s[2]};
    const float d[3] = {d4.x / s[0], d4.y / s[1], d4.z / s[2]};
    // Bounds may come in either order, so they are sorted per axis before the slab test.
    const float lo[3]
        = {std::min(box.xLeft, box.xRight), std::min(box.yBottom, box.yTop), std::min(box.zBack, box.zFront)};
    const float hi[3]
        = {std::max(box.xLeft, box.xRight), std::max(box.yBottom, box.yTop), std::max(box.zBack, box.zFront)};
    float tNear = -std::numeric_limits<float>::infinity(), tFar = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this pair of faces would divide by zero; it lies between them along
        // its whole length or misses.
        if (d[k] == 0.0f) {
            if (o[k] < lo[k] || o[k] > hi[k])
                return false;
            continue;
        }
        float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
        if (a > b)
            std::swap(a, b);
        tNear = std::max(tNear, a);
        tFar = std::min(tFar, b);
    }
    // Written negated so that a NaN bound also counts as a miss.
    if (!(tNear < tFar))
        return false;
    auto texture = [&](float t) {
        return vmath::Vector3f(quantised16((o[0] + t * d[0] + 1) * 0.5f), quantised16((o[1] + t * d[1] + 1) * 0.5f),
                               quantised16((o[2] + t * d[2] + 1) * 0.5f));
    };
    // Larger t is nearer the viewer, so the march starts at tFar.
    const vmath::Vector3f start = texture(tFar), end = texture(tNear);
    const vmath::Vector3f dv(end.x - start.x, end.y - start.y, end.z - start.z);
    // Rounding to 16 bits can merge both ends, which would leave zero automatic steps to divide
    // by.
    if (dv.x == 0.0f && dv.y == 0.0f && dv.z == 0.0f)
        return false;

    // The ray's length in millimetres, in single precision as the shader
    // has it.
    const float mm[3]
        = {dv.x * (float(dimensions[0]) * float(spacing[0])), dv.y * (float(dimensions[1]) * float(spacing[1])),
           dv.z * (float(dimensions[2]) * float(spacing[2]))};
    const float length = std::sqrt(mm[0] * mm[0] + mm[1] * mm[1] + mm[2] * mm[2]);
    const vmath::Vector3f weighted(dv.x * dimensions[0], dv.y * dimensions[1], dv.z * dimensions[2]);
    // Mode 0 takes two steps per voxel crossed: 16 voxels along one axis give 32 steps.
    const float steps = stepsMode == 0
        ? 2.0f * std::sqrt(weighted.x * weighted.x + weighted.y * weighted.y + weighted.z * weighted.z)
        : static_cast<float>(stepsMode);
    // Step length in units of half a millimetre: 16 voxels of 1.5 mm in 32 steps give 0.75 mm, so
    // power is 1.5.
    const float power = length / steps / 0.5f;
    const vmath::Vector3f step(dv.x / steps, dv.y / steps, dv.z / steps);
    const vmath::Vector4f& n = clippingPlane;
    const bool planar = n.x != 0 || n.y != 0 || n.z != 0 || n.w != 0;
    bool first = false;
    float colour[4] = {0, 0, 0, 0};
    float alpha = 0.0f, accumulated = 0.0f;
    for (int i = 0; static_cast<float>(i) < steps; ++i) {
        const vmath::Vector3f p(start.x + i * step.x, start.y + i * step.y, start.z + i * step.z);
        const float density = sampleVolume(p);
        // The threshold only opens the ray; later samples below it still count. Samples on the
        // cut-away side can open it too, as this precedes the plane test.
        if (density >= noiseThreshold)
            first = true;
        const float side = n.x * p.x + n.y * p.y + n.z * p.z + n.w;
        if (side > 0.0f || !first)
            continue;
        const std::array<float, 4> c = sampleTable(density);
        if (planar) {
            result = {c[0], c[1], c[2]};
            return true;
        }
        if (alpha < 0.99f) {
            for (int k = 0; k < 3; ++k)
                colour[k] = (1 - alpha) * colour[k] + c[k];
            // Opacity is rescaled to the step length: 0.5 at power 2 becomes 0.75.
            const float a = 1.0f - std::pow(std::min(std::max(1.0f - c[3], 0.0f), 1.0f), power);
            colour[3] = a * (1 - colour[3]) + colour[3];
            accumulated = alpha;
            alpha = colour[3];
        } else {
            result = {colour[0], colour[1], colour[2]};
            return true;
        }
    }
    // accumulated lags one sample behind alpha, so opacity first gained at the last composited
    // sample still gives grey.
    if (accumulated == 0.0f)
        result = {0.5f, 0.5f, 0.5f};
    else
        result = {colour[0], colour[1], colour[2]};
    return true;
}

std::vector<std::array<int, 3>> tovikRayCastReference::render(int width, int height) const
{
    std::vector<std::array<int, 3>> image(static_cast<std::size_t>(width) * height);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // castRay leaves its result untouched on a miss, so this grey remains and is stored as
            // 128.
            std::array<float, 3> c = {0.5f, 0.5f, 0.5f};
            castRay((i + 0.5f) / width * 2 - 1, (j + 0.5f) / height * 2 - 1, c);
            std::array<int, 3>& out = image[static_cast<std::size_t>(j) * width + i];
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<int>(std::round(std::min(1.0f, std::max(0.0f, c[k])) * 255.0f));
        }
    return image;
}
