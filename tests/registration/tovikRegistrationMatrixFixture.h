/*
 * Builds one known translation record and pushes it through the matrix file's writer and reader,
 * so the exact text and the values read back are checked together. The record and the expected
 * text describe the same numbers and have to change together.
 */
#ifndef TOVIKREGISTRATIONMATRIXFIXTURE_H
#define TOVIKREGISTRATIONMATRIXFIXTURE_H

// What the matrix-file tests share: their folder and a translation with its
// text.

#include "tovikFileFaults.h"
#include "tovikRegistrationMatrixFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

inline std::string outputDir()
{
    const std::string dir = std::string(TOVIK_TEST_OUTPUT_DIR) + "/registration-matrix";
    std::filesystem::create_directories(tovikFileFaults::nativePath(dir));
    return dir;
}

inline tovikRegistrationMatrixRecord translation()
{
    tovikRegistrationMatrixRecord r;
    // Only the translation column of the row-major matrix is set; the 1s on the diagonal in the
    // expected text come from the record's defaults.
    r.matrix[3] = 12.5f;
    r.matrix[7] = -3.25f;
    r.matrix[11] = 7;
    r.firstLevel = 180;
    r.secondLevel = 95;
    return r;
}

const char* const kTranslationText = "1 0 0 12.5 \n0 1 0 -3.25 \n0 0 1 7 \n0 0 0 1 \n\n180\n\n95\n";

// Writes the translation to path, then checks the text and what reads back.
inline void expectTranslationRoundTrip(const std::string& path)
{
    std::string error;
    // A failed ASSERT leaves only this helper, so the calling test carries on after it.
    ASSERT_TRUE(tovikRegistrationMatrixFile::write(path, translation(), error)) << error;
    EXPECT_EQ(tovikFileFaults::readWhole(path), kTranslationText);
    const tovikRegistrationMatrixFile::ReadResult back = tovikRegistrationMatrixFile::read(path);
    ASSERT_EQ(back.status, tovikRegistrationMatrixFile::ReadStatus::Read) << back.reason;
    // Compares bytes, so even 0 read back as -0 would fail.
    EXPECT_EQ(std::memcmp(back.record.matrix, translation().matrix, sizeof back.record.matrix), 0);
    EXPECT_EQ(back.record.firstLevel, 180);
    EXPECT_EQ(back.record.secondLevel, 95);
}

} // namespace

#endif
