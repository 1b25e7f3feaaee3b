// replaceFile and the writer above it when the system's calls fail: each
// failure is made up in the seam (tovikPlatform::injectFaults), in place of
// the system's answer, on whichever side is built.
#include "tovikAtomicFile.h"
#include "tovikFileFaults.h"
#include "tovikPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>

using namespace tovikFileFaults;
using tovikPlatform::InjectedFault;

namespace {

// Ends the injection however a test ends.
struct Faults {
    explicit Faults(const std::vector<InjectedFault>& list) { tovikPlatform::injectFaults(list); }
    ~Faults() { tovikPlatform::injectFaults({}); }
};

} // namespace

// After any failure the earlier file or the new one lies whole under the
// target's name; only when the system moved the earlier file aside and then
// put neither back are both kept, under their own names.
TEST(tovikPlatformReplace, AFailureNeverLeavesTheTargetWithoutAWholeFile)
{
    const std::vector<InjectedFault> heldForGood(12, InjectedFault::Busy);
    std::vector<InjectedFault> neitherBack = {InjectedFault::MovedAside};
    neitherBack.insert(neitherBack.end(), 8, InjectedFault::Failed);
    const struct {
        const char* name;
        std::vector<InjectedFault> faults;
        int saves; // 1 saves, 0 fails, -1 either (the systems differ)
    } cases[] = {
        {"no fault", {}, 1},
        {"held a moment, then denied a moment", {InjectedFault::Busy, InjectedFault::Busy, InjectedFault::Denied}, 1},
        {"held for good", heldForGood, 0},
        {"a lasting failure", {InjectedFault::Failed}, 0},
        {"the swap kept both apart", {InjectedFault::KeptApart}, -1},
        {"the swap kept both apart, the move failed", {InjectedFault::KeptApart, InjectedFault::Failed}, 0},
        {"the earlier file moved aside", {InjectedFault::MovedAside}, -1},
        {"moved aside, the new one not moved", {InjectedFault::MovedAside, InjectedFault::Failed}, 0},
        {"moved aside, neither put back", neitherBack, 0},
    };
    const std::string dir = freshFolder("platform_replace_faults");
    const std::string target = dir + "/matrix.txt";
    const std::string replacement = target + ".tmp-1-0";
    const std::string backup = tovikPlatform::backupName(replacement);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {target, replacement, backup})
            std::filesystem::remove(nativePath(path));
        writeWhole(target, "earlier file");
        writeWhole(replacement, "new file");
        int error = 0;
        const auto start = std::chrono::steady_clock::now();
        bool saved = false;
        {
            Faults faults(c.faults);
            saved = tovikPlatform::replaceFile(replacement, target, error);
        }
        // The retries are bounded: about a second, far below this.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        if (c.saves >= 0) {
            EXPECT_EQ(saved, c.saves == 1);
        }
        if (saved) {
            EXPECT_EQ(readWhole(target), "new file");
            EXPECT_FALSE(exists(replacement));
            EXPECT_FALSE(exists(backup));
            continue;
        }
        EXPECT_NE(error, 0);
        if (exists(target)) {
            EXPECT_EQ(readWhole(target), "earlier file");
            EXPECT_FALSE(exists(backup));
        } else {
            EXPECT_EQ(readWhole(backup), "earlier file");
        }
        EXPECT_EQ(readWhole(replacement), "new file");
    }
}

// The writer's save over an earlier file that the system refuses to
// replace: the earlier file stays, the temporary goes, the reason is given;
// held only for a moment, the save is made.
TEST(tovikPlatformReplace, TheWriterSaysWhyAndKeepsTheEarlierFile)
{
    const std::string dir = freshFolder("platform_replace_writer");
    const std::string path = dir + "/state.txt";
    auto saveWith = [&](const std::vector<InjectedFault>& list, std::string& refusal) {
        writeWhole(path, "earlier\n");
        tovikAtomicFile file(path);
        file.stream() << "new\n";
        Faults faults(list);
        const bool saved = file.commit();
        refusal = file.errorString();
        return saved;
    };
    std::string refusal;
    EXPECT_FALSE(saveWith({InjectedFault::Failed}, refusal));
    EXPECT_EQ(refusal.rfind("cannot rename " + path + ".tmp-", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" to " + path + ": " + std::strerror(EIO)), std::string::npos) << refusal;
    EXPECT_EQ(readWhole(path), "earlier\n");
    EXPECT_EQ(namesBeside(dir, {"state.txt"}), "");

    EXPECT_TRUE(saveWith({InjectedFault::Busy, InjectedFault::Denied}, refusal)) << refusal;
    EXPECT_EQ(readWhole(path), "new\n");
    EXPECT_EQ(namesBeside(dir, {"state.txt"}), "");

    // The one failure that puts back neither file keeps both and says where.
    std::vector<InjectedFault> neitherBack = {InjectedFault::MovedAside};
    neitherBack.insert(neitherBack.end(), 8, InjectedFault::Failed);
    EXPECT_FALSE(saveWith(neitherBack, refusal));
    if (exists(path)) {
        EXPECT_EQ(readWhole(path), "earlier\n");
        EXPECT_EQ(namesBeside(dir, {"state.txt"}), "");
    } else {
        const std::size_t kept = refusal.find("; the earlier file is kept as ");
        ASSERT_NE(kept, std::string::npos) << refusal;
        const std::string rest = refusal.substr(kept + 30);
        const std::size_t comma = rest.find(", the new one as ");
        ASSERT_NE(comma, std::string::npos) << refusal;
        EXPECT_EQ(readWhole(rest.substr(0, comma)), "earlier\n");
        EXPECT_EQ(readWhole(rest.substr(comma + 17)), "new\n");
    }
}

// The earlier file a swap set aside and never removed (its writer ended in
// the middle) goes with the next save, as the writer's own temporaries do.
TEST(tovikPlatformReplace, AnEarlierFileLeftAsideGoesWithTheNextSave)
{
    const std::string dir = freshFolder("platform_replace_leftover");
    const std::string path = dir + "/mesh.obj";
    // No system gives a process this id (Linux's largest is 2^22).
    const std::string ended = path + ".tmp-2147483000-4";
    writeWhole(ended + ".old", "set aside");
    writeWhole(ended + ".older", "not the writer's");
    writeWhole(path + ".tmp-2147483000-x.old", "not the writer's");
    tovikAtomicFile file(path);
    file.stream() << "new";
    ASSERT_TRUE(file.commit()) << file.errorString();
    EXPECT_EQ(namesBeside(dir, {"mesh.obj"}), "mesh.obj.tmp-2147483000-4.older mesh.obj.tmp-2147483000-x.old ");
}
