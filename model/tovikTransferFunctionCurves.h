#ifndef TOVIKTRANSFERFUNCTIONCURVES_H
#define TOVIKTRANSFERFUNCTIONCURVES_H
// Builders of default transfer-function tables. Each allocates its table with
// array new, returns it through data with its entry count through size, and
// hands ownership to the caller (normally wrapped in a tovikTransferFunction).
// They keep no state.

#include <cstdint>

// type 4: createRampTransferFunction(node1, node2, size, data, bits); any
// other type does nothing and leaves size and data untouched.
void createDefaultTransferFunction(int type, int node1, int node2, int* size, unsigned char** data, std::uint16_t bits);

// The 256-entry, one-byte-per-entry grey ramp. node1 and node2 are sample
// values of a volume with the given bits allocated; they are scaled to table
// entries lo = trunc(node1 * 256 / 2^bits), hi = trunc(node2 * 256 / 2^bits)
// and clamped to [0, 256]. Entries below lo and from hi on are 0; entry lo + j
// rises as trunc(255 * j / (hi - lo)). Prints "node1 = lo, node2 = hi" on
// standard output. With node1 0 and node2 2^bits the ramp is
// 0, 0, 1, 2, ... 253, 254.
void createRampTransferFunction(int node1, int node2, int* size, unsigned char** data, std::uint16_t bits);

// Curve shapes over n = last - first + 1 steps: size = n + 1, entry 0 = 0,
// entry i (1..n) the shape at t = i / n scaled to 0..255.
// type 0 logarithmic, 1 linear, 2 quadratic, 3 cubic; any other type does
// nothing. Throws std::invalid_argument when last < first.
void createTransferFunctionCurve(int type, int first, int last, int* size, unsigned char** data);
void createLogCurve(int first, int last, int* size, unsigned char** data);
void createLinearCurve(int first, int last, int* size, unsigned char** data);
void createQuadraticCurve(int first, int last, int* size, unsigned char** data);
void createCubicCurve(int first, int last, int* size, unsigned char** data);

#endif
