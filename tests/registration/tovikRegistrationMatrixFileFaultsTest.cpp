// The matrix file under the faults POSIX makes: a decimal-comma locale, a
// device, a read-only folder, links, protected files and pipes.
#include "tovikPosixFileFaults.h"
#include "tovikRegistrationMatrixFixture.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the matrix file where the system gets in the way. The text must not follow the global
// locale, a save must obey the shared save rule, and a device must be refused by its kind. A
// failed write must return false with a reason and leave the earlier file whole. Guard objects set
// up the locale and the read-only folder, and hold for their scope.
TEST(RegistrationMatrixFile, WritesEightLinesInTheClassicLocaleWhateverTheGlobalOne)
{
    tovikFileFaults::CommaLocale comma(outputDir());
    EXPECT_EQ(tovikRegistrationMatrixFile::format(translation()), kTranslationText);

    expectTranslationRoundTrip(outputDir() + "/translation.txt");
}

TEST(RegistrationMatrixFile, WritesThroughLinksAndRefusesProtectedFiles)
{
    EXPECT_EQ(tovikFileFaults::checkSaveRule(outputDir() + "/save-rule", ".txt",
                                             [](const std::string& path) {
                                                 // The rule's checker knows only paths and error
                                                 // texts, so write's bool is dropped and its error
                                                 // handed back.
                                                 std::string error;
                                                 tovikRegistrationMatrixFile::write(path, translation(), error);
                                                 return error;
                                             }),
              "");
}

TEST(RegistrationMatrixFile, RefusesADeviceUnread)
{
    // /dev/zero never reaches an end of file, so its kind has to be checked before its content.
    const tovikRegistrationMatrixFile::ReadResult zero = tovikRegistrationMatrixFile::read("/dev/zero");
    EXPECT_EQ(zero.status, tovikRegistrationMatrixFile::ReadStatus::Malformed);
    EXPECT_EQ(zero.reason, "/dev/zero is not a regular file but a device");
}

TEST(RegistrationMatrixFile, AReadOnlyFolderKeepsTheEarlierFile)
{
    const std::string folder = outputDir() + "/read-only";
    std::string error;
    {
        tovikFileFaults::ReadOnlyFolder guard(folder, "m.txt", "earlier");
        EXPECT_FALSE(tovikRegistrationMatrixFile::write(guard.file(), translation(), error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(tovikFileFaults::readWhole(folder + "/m.txt"), "earlier");
}
