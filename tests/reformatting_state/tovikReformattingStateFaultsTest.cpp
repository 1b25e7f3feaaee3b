// The state file's save under the faults POSIX makes: a folder that refuses
// new files, links, protected files and pipes.
#include "tovikPosixFileFaults.h"
#include "tovikReformattingStateFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

// A folder that refuses new files keeps the earlier state file whole.
TEST(ReformattingStateFile, ALockedFolderKeepsTheEarlierFileWhole)
{
    const std::string locked = outputDir("locked");
    ASSERT_TRUE(tovikWriteReformattingStateFile(locked + "/state.txt", temporalState()).ok());
    ::chmod(locked.c_str(), 0555);
    if (::access((locked + "/.").c_str(), W_OK) != 0) { // not when running as root
        EXPECT_FALSE(tovikWriteReformattingStateFile(locked + "/state.txt", tovikReformattingState{}).ok());
        EXPECT_EQ(slurp(locked + "/state.txt"), tovikFormatReformattingState(temporalState()));
    }
    ::chmod(locked.c_str(), 0755);
}

TEST(ReformattingStateFile, WritesThroughLinksAndRefusesProtectedFiles)
{
    EXPECT_EQ(tovikFileFaults::checkSaveRule(outputDir("save-rule"), ".txt",
                                             [](const std::string& path) {
                                                 return tovikWriteReformattingStateFile(path, temporalState()).message;
                                             }),
              "");
}
