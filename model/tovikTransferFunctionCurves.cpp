/*
 * Fills one-byte grey tables in two ways: a ramp placed between two nodes in a fixed 256 entries,
 * and four curves whose length follows from first and last. Two dispatchers pick a builder by
 * number, and the curves share one template that allocates, fills and hands over the table.
 */
#include "tovikTransferFunctionCurves.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>

void createDefaultTransferFunction(int type, int node1, int node2, int* size, unsigned char** data, std::uint16_t bits)
{
    if (type == 4)
        createRampTransferFunction(node1, node2, size, data, bits);
}

void createRampTransferFunction(int node1, int node2, int* size, unsigned char** data, std::uint16_t bits)
{
    const int entries = 256;
    // Maps sample values to entries: with 12 bits the scale is 0.0625, so nodes 1024 and 3072 give
    // 64 and 192.
    const double scale = 256.0 / std::pow(2.0, bits);
    // Nodes outside the volume's range would index outside the table: clamp.
    const int lo = std::clamp(static_cast<int>(node1 * scale), 0, entries);
    // hi is exclusive, so 256 is allowed: the last entry written is then 255.
    const int hi = std::clamp(static_cast<int>(node2 * scale), 0, entries);
    std::cout << "node1 = " << lo << ", node2 = " << hi << std::endl;

    // The value-initialisation supplies the zeros outside the ramp, and the whole table when lo is
    // not below hi.
    unsigned char* table = new unsigned char[entries]();
    if (lo < hi) {
        const int count = hi - lo;
        for (int j = 0; j < count; ++j)
            table[lo + j] = static_cast<unsigned char>(static_cast<int>((static_cast<double>(j) / count) * 255.0));
    }
    *size = entries;
    *data = table;
}

namespace {

// Shared frame of the four shapes: value(i, step) gives entry i's value before
// truncation, step being the reciprocal 1.0 / n computed once.
template <typename Shape>
void createCurve(const char* name, int first, int last, int* size, unsigned char** data, Shape value)
{
    // Checked before the allocation, so a throw leaks nothing and leaves size and data unwritten.
    if (last < first)
        throw std::invalid_argument(std::string(name) + " -> last (" + std::to_string(last) + ") is below first ("
                                    + std::to_string(first) + ")");
    const int n = last - first + 1;
    unsigned char* table = new unsigned char[n + 1];
    table[0] = 0;
    // Multiplying by the reciprocal can round differently from dividing by n, and the truncation
    // below can turn that into a different entry.
    const double step = 1.0 / n;
    for (int i = 1; i <= n; ++i)
        table[i] = static_cast<unsigned char>(static_cast<int>(value(i, step)) & 0xFF);
    *size = n + 1;
    *data = table;
}

} // namespace

void createLogCurve(int first, int last, int* size, unsigned char** data)
{
    // The logarithm's argument climbs to 10, so the curve ends at full scale; halfway, log10(5.5)
    // gives 188.
    createCurve("createLogCurve", first, last, size, data,
                [](int i, double step) { return 255.0 * std::log10(i * (step * 9) + 1); });
}

void createLinearCurve(int first, int last, int* size, unsigned char** data)
{
    createCurve("createLinearCurve", first, last, size, data, [](int i, double step) { return i * step * 255; });
}

void createQuadraticCurve(int first, int last, int* size, unsigned char** data)
{
    createCurve("createQuadraticCurve", first, last, size, data, [](int i, double step) {
        const double t = i * step;
        return t * t * 255;
    });
}

void createCubicCurve(int first, int last, int* size, unsigned char** data)
{
    createCurve("createCubicCurve", first, last, size, data, [](int i, double step) {
        const double t = i * step;
        return t * t * t * 255;
    });
}

void createTransferFunctionCurve(int type, int first, int last, int* size, unsigned char** data)
{
    switch (type) {
    case 0:
        createLogCurve(first, last, size, data);
        break;
    case 1:
        createLinearCurve(first, last, size, data);
        break;
    case 2:
        createQuadraticCurve(first, last, size, data);
        break;
    case 3:
        createCubicCurve(first, last, size, data);
        break;
    // size and data stay as the caller set them.
    default:
        break;
    }
}
