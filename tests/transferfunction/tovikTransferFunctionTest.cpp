/*
 * Checks the table object that holds transfer function bytes and the free functions that build
 * one-byte-per-entry ramps and curves. The builders return their result through a size and a
 * pointer, which the tests collect in a small owner that frees the array. The ramp builders also
 * print the table entries their nodes map to, so those tests capture standard output around each
 * call and compare the text as well as the values.
 */
#include "tovikTransferFunction.h"
#include "tovikTransferFunctionCurves.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

TEST(TransferFunction, DefaultAndOwningConstruction)
{
    tovikTransferFunction empty; // destroying a null table must be harmless
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(empty.getSize(), 0);
    EXPECT_EQ(empty.getKind(), 1);

    // Four bytes for each of the 4096 entries. The test never deletes them because the table takes
    // ownership, so they have to come from the heap.
    auto* bytes = new unsigned char[4096 * 4]();
    tovikTransferFunction table(bytes, 4096, 2);
    EXPECT_EQ(table.getData(), bytes);
    EXPECT_EQ(table.getSize(), 4096);
    EXPECT_EQ(table.getKind(), 2);

    table.setSize(65536 + 300); // keeps the low 16 bits
    EXPECT_EQ(table.getSize(), 300);
    table.setKind(3);
    EXPECT_EQ(table.getKind(), 3);
}

namespace {
// Receives the output of a builder and frees it with delete[], also when an ASSERT leaves the test
// early. The initial -1 and null show whether a builder touched its outputs. Do not copy it: both
// copies would delete the same array.
struct Table {
    int size = -1;
    unsigned char* raw = nullptr;
    ~Table() { delete[] raw; }
};
} // namespace

TEST(TransferFunction, StudyDefaultRampForEveryBitDepth)
{
    // The input range grows with the bit depth, but the nodes are scaled to the same 256 entries,
    // so the expected table is the same for 8, 12 and 16 bits.
    for (std::uint16_t bits : {8, 12, 16}) {
        Table t;
        testing::internal::CaptureStdout();
        createDefaultTransferFunction(4, 0, 1 << bits, &t.size, &t.raw, bits);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "node1 = 0, node2 = 256\n");
        ASSERT_EQ(t.size, 256);
        EXPECT_EQ(t.raw[0], 0);
        // Entry i is i * 255 / 256 cut to a whole number: 0.996 gives 0, 1.99 gives 1 and 127.5
        // gives 127. The upper node lies one past the last entry, so the ramp ends at 254 and not
        // 255.
        EXPECT_EQ(t.raw[1], 0);
        EXPECT_EQ(t.raw[2], 1);
        EXPECT_EQ(t.raw[128], 127);
        EXPECT_EQ(t.raw[255], 254);
    }
}

TEST(TransferFunction, RampBetweenInnerNodes)
{
    // bits 8: nodes map to entries unchanged.
    Table t;
    testing::internal::CaptureStdout();
    createRampTransferFunction(64, 192, &t.size, &t.raw, 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "node1 = 64, node2 = 192\n");
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(t.raw[i], 0) << i;
    EXPECT_EQ(t.raw[64], 0);
    EXPECT_EQ(t.raw[65], 1); // trunc(255 / 128)
    // 127 steps of 255 / 128 make 253.008, cut to 253.
    EXPECT_EQ(t.raw[191], 253);
    // The upper node is exclusive, and from it on the table falls back to 0 instead of staying at
    // full value.
    for (int i = 192; i < 256; ++i)
        ASSERT_EQ(t.raw[i], 0) << i;
}

TEST(TransferFunction, RampDegenerateAndOutOfRangeNodes)
{
    struct Case {
        int node1, node2;
        const char* printed;
    };
    // Nodes are clamped to 0..256 but not swapped, so 200 and 50 are printed as given. In each
    // case no entry lies from the first node up to the second, which leaves the whole table 0.
    for (const Case c : {Case{100, 100, "node1 = 100, node2 = 100\n"}, Case{200, 50, "node1 = 200, node2 = 50\n"},
                         Case{-50, -10, "node1 = 0, node2 = 0\n"}, Case{300, 900, "node1 = 256, node2 = 256\n"}}) {
        Table t;
        testing::internal::CaptureStdout();
        createRampTransferFunction(c.node1, c.node2, &t.size, &t.raw, 8);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        ASSERT_EQ(t.size, 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(t.raw[i], 0) << c.node1 << " " << c.node2 << " entry " << i;
    }
    // Nodes beyond the range are clamped, so the ramp stays inside the table.
    Table wide;
    testing::internal::CaptureStdout();
    createRampTransferFunction(-128, 512, &wide.size, &wide.raw, 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "node1 = 0, node2 = 256\n");
    EXPECT_EQ(wide.raw[255], 254);
}

TEST(TransferFunction, OtherTypesAllocateNothing)
{
    // For a type number they do not handle, both builders return without writing to either output,
    // so a caller has to initialise them first.
    Table t;
    createDefaultTransferFunction(3, 0, 256, &t.size, &t.raw, 8);
    createTransferFunctionCurve(7, 0, 9, &t.size, &t.raw);
    EXPECT_EQ(t.size, -1);
    EXPECT_EQ(t.raw, nullptr);
}

TEST(TransferFunction, CurveShapes)
{
    for (int type = 0; type < 4; ++type) {
        Table ten;
        createTransferFunctionCurve(type, 0, 9, &ten.size, &ten.raw);
        // The range 0..9 has ten values and the table one entry more, so entry 10 stands at
        // exactly 1.0 and reaches 255.
        ASSERT_EQ(ten.size, 11) << type;
        EXPECT_EQ(ten.raw[0], 0) << type;
        EXPECT_EQ(ten.raw[10], 255) << type;
        for (int i = 1; i < 11; ++i)
            EXPECT_LE(ten.raw[i - 1], ten.raw[i]) << type << " " << i;

        // 49 * (1.0 / 49) falls just below 1: only the log shape reaches 255.
        Table fortyNine;
        createTransferFunctionCurve(type, 0, 48, &fortyNine.size, &fortyNine.raw);
        ASSERT_EQ(fortyNine.size, 50);
        EXPECT_EQ(fortyNine.raw[49], type == 0 ? 255 : 254) << type;
    }
    Table linear;
    createLinearCurve(10, 19, &linear.size, &linear.raw);
    // Entry 5 is halfway whatever value the range starts at; 127.5 is cut, not rounded.
    EXPECT_EQ(linear.raw[5], 127); // 0.5 * 255
    Table cubic;
    createCubicCurve(0, 9, &cubic.size, &cubic.raw);
    EXPECT_EQ(cubic.raw[5], 31); // 0.125 * 255 = 31.875

    // A last value below the first is refused by throwing before the pointer is set, so there is
    // nothing to free.
    Table bad;
    EXPECT_THROW(createLinearCurve(5, 4, &bad.size, &bad.raw), std::invalid_argument);
    EXPECT_EQ(bad.raw, nullptr);
}
