// The room an open may take, from limit files the test writes under a
// folder of its own in the layout of /proc and /sys/fs/cgroup: each kind of
// memory limit, a group within groups, the machine's available memory below
// the group's room, and nothing to read; then the refusal with its figures.
#include "tovikOutOfMemory.h"
#include "tovikPlatform.h"
#include "tovikStudyMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// A megabyte here is 2^20 bytes. The 64-bit type keeps products such as 8 * 1024 * kMB, which is
// 2^33, from overflowing.
constexpr std::uint64_t kMB = std::uint64_t(1) << 20;

// A fresh folder standing for the file system's root, with the files given
// (path below the root -> content).
std::string writeRoot(const std::string& name, const std::map<std::string, std::string>& files)
{
    // The case's name becomes part of the folder's name, so two cases with one name would write
    // over each other's files.
    const fs::path root = fs::path(TOVIK_TEST_OUTPUT_DIR) / ("memory_room_" + name);
    std::error_code ignored;
    // Files left by an earlier run must go first: a row such as "limit files missing" depends on
    // what is absent. The error code overload keeps a failed removal from throwing here.
    fs::remove_all(root, ignored);
    // Made even when no files are given, so that "nothing to read" gets an existing but empty
    // root.
    fs::create_directories(root);
    for (const auto& [path, text] : files) {
        // The paths in the map carry no leading slash. With one, the / operator would drop the
        // root and name the real system's file.
        const fs::path file = root / path;
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed and flushed at the end of this statement, so the
        // content is on disk before anything reads it. Binary mode keeps the line ends as given.
        std::ofstream(file, std::ios::binary) << text;
    }
    return root.generic_string();
}

// The argument counts KiB, as the file does: 8 << 20 is 8388608 KiB, which the table expects back
// as 8 * 1024 * kMB bytes.
std::string meminfo(std::uint64_t availableKiB)
{
    // The free memory differs from the available memory and other lines surround it, so a reader
    // that took the wrong line would give a wrong figure.
    return "MemTotal:       24682076 kB\nMemFree:         1000000 kB\nMemAvailable:   " + std::to_string(availableKiB)
        + " kB\nBuffers:          123456 kB\n";
}

// Restores the system's own root after a test.
struct RootGuard {
    // Runs on every way out of the test, an ASSERT's early return included. The root outlives a
    // test, and the last test here calls requireRoom without setting one.
    ~RootGuard() { tovikStudyMemory::setSystemRoot("/"); }
};

} // namespace

// Each row is read twice: by memoryRoom, which is handed the root, and by room and requireRoom,
// which use the root set beforehand. In "nested groups" the process's own group has 1024 - 50 =
// 974 MB left, but the group two above it has 300 - 200 = 100 MB, and that is the answer.
TEST(tovikStudyMemory, ReadsEachKindOfMemoryLimitAndTakesTheLeastRoom)
{
    if (!tovikPlatform::tellsMemoryRoom())
        GTEST_SKIP() << "this system's side reads no limit files: it ends no process for its memory";
    const std::string limitBound = "the memory limit of its control group";
    const std::string machineBound = "the memory the machine has available";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        // An empty value means no limit or no figure, which is not the same as 0: "usage beyond
        // the limit" has 110000000 bytes used of 104857600 and expects a room of 0, not a wrapped
        // difference.
        std::optional<std::uint64_t> limit, limitRoom, machine; // what the seam reads
        // The smaller of limitRoom and machine where both are known, the known one where one is
        // missing, and empty when neither is.
        std::optional<std::uint64_t> room; // what an open may take
        // The beginning of the expected text; a row may stop before the figures.
        std::string bound;
    };
    // The usage and the cache given back both count. In "v1 limit" the 4 MB come from
    // total_inactive_file: 256 - 64 + 4 = 196 MB, where the inactive_file line beside it would add
    // a single byte.
    const Case cases[] = {
        {"v2 limit",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {"proc/meminfo", meminfo(8 << 20)},
          {"sys/fs/cgroup/user.slice/app.scope/memory.max", "419430400\n"},
          {"sys/fs/cgroup/user.slice/app.scope/memory.current", "104857600\n"},
          // The file cache the kernel drops before it ends a process.
          {"sys/fs/cgroup/user.slice/app.scope/memory.stat",
           "anon 94371840\nfile 10485760\nactive_file 0\ninactive_file 10485760\n"}},
         400 * kMB,
         (400 - 100 + 10) * kMB,
         8 * 1024 * kMB,
         310 * kMB,
         limitBound + ", 400.0 MB, less what the group uses"},
        {"v2 limit without its stat",
         {{"proc/self/cgroup", "0::/app.scope\n"},
          {"proc/meminfo", meminfo(8 << 20)},
          {"sys/fs/cgroup/app.scope/memory.max", "419430400\n"},
          {"sys/fs/cgroup/app.scope/memory.current", "104857600\n"}},
         400 * kMB,
         300 * kMB,
         8 * 1024 * kMB,
         300 * kMB,
         limitBound},
        {"v2 max",
         {{"proc/self/cgroup", "0::/app.scope\n"},
          {"proc/meminfo", meminfo(2 << 20)},
          {"sys/fs/cgroup/app.scope/memory.max", "max\n"},
          {"sys/fs/cgroup/app.scope/memory.current", "104857600\n"}},
         std::nullopt,
         std::nullopt,
         2 * 1024 * kMB,
         2 * 1024 * kMB,
         machineBound},
        {"v1 limit",
         // A hybrid layout: the memory controller on v1, the v2 tree unused.
         {{"proc/self/cgroup", "9:name=systemd:/\n4:memory:/docker/abc\n3:cpuset:/\n0::/\n"},
          {"proc/meminfo", meminfo(8 << 20)},
          {"sys/fs/cgroup/unified/cgroup.controllers", ""},
          {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "268435456\n"},
          {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "67108864\n"},
          {"sys/fs/cgroup/memory/docker/abc/memory.stat",
           "cache 4194304\ninactive_file 1\ntotal_inactive_file 4194304\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "9381134336\n"}},
         256 * kMB,
         (256 - 64 + 4) * kMB,
         8 * 1024 * kMB,
         196 * kMB,
         limitBound + ", 256.0 MB, less what the group uses"},
        {"v1 no limit",
         {{"proc/self/cgroup", "4:memory:/docker/abc\n0::/\n"},
          {"proc/meminfo", meminfo(3 << 20)},
          {"sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "67108864\n"}},
         std::nullopt,
         std::nullopt,
         3 * 1024 * kMB,
         3 * 1024 * kMB,
         machineBound},
        {"nested groups",
         // The tighter limit sits two groups above the process's own.
         {{"proc/self/cgroup", "0::/a/b/c\n"},
          {"proc/meminfo", meminfo(8 << 20)},
          {"sys/fs/cgroup/a/memory.max", "314572800\n"},
          {"sys/fs/cgroup/a/memory.current", "209715200\n"},
          {"sys/fs/cgroup/a/b/memory.max", "max\n"},
          {"sys/fs/cgroup/a/b/memory.current", "104857600\n"},
          {"sys/fs/cgroup/a/b/c/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/a/b/c/memory.current", "52428800\n"}},
         300 * kMB,
         100 * kMB,
         8 * 1024 * kMB,
         100 * kMB,
         limitBound + ", 300.0 MB, less"},
        {"own group at the top",
         // A container that mounts its own group as the hierarchy's top
         // while /proc names the host's path to it.
         {{"proc/self/cgroup", "0::/system.slice/docker-1f.scope\n"},
          {"proc/meminfo", meminfo(8 << 20)},
          {"sys/fs/cgroup/memory.max", "157286400\n"},
          {"sys/fs/cgroup/memory.current", "52428800\n"}},
         150 * kMB,
         100 * kMB,
         8 * 1024 * kMB,
         100 * kMB,
         limitBound + ", 150.0 MB"},
        {"usage beyond the limit",
         {{"proc/self/cgroup", "0::/app.scope\n"},
          {"proc/meminfo", meminfo(8 << 20)},
          {"sys/fs/cgroup/app.scope/memory.max", "104857600\n"},
          {"sys/fs/cgroup/app.scope/memory.current", "110000000\n"}},
         100 * kMB,
         0,
         8 * 1024 * kMB,
         0,
         limitBound},
        {"machine below the group's room",
         {{"proc/self/cgroup", "0::/app.scope\n"},
          {"proc/meminfo", meminfo(512 << 10)},
          {"sys/fs/cgroup/app.scope/memory.max", "4294967296\n"},
          {"sys/fs/cgroup/app.scope/memory.current", "1073741824\n"}},
         4096 * kMB,
         3072 * kMB,
         512 * kMB,
         512 * kMB,
         machineBound},
        {"limit files missing",
         {{"proc/self/cgroup", "0::/app.scope\n"}, {"proc/meminfo", meminfo(1 << 20)}},
         std::nullopt,
         std::nullopt,
         1024 * kMB,
         1024 * kMB,
         machineBound},
        {"nothing to read", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    };
    // Stands outside the loop, so the rows replace the root one after another and it is put back
    // once at the end.
    RootGuard restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = writeRoot(c.name, c.files);
        const tovikPlatform::MemoryRoom read = tovikPlatform::memoryRoom(root);
        EXPECT_EQ(read.limit, c.limit);
        EXPECT_EQ(read.limitRoom, c.limitRoom);
        EXPECT_EQ(read.machineAvailable, c.machine);

        // Must come before room and requireRoom, which take no root and would otherwise read the
        // previous row's files.
        tovikStudyMemory::setSystemRoot(root);
        std::uint64_t room = 0;
        std::string bound;
        // The return value tells whether any figure is known. A mismatch ends the whole test,
        // since the lines below dereference c.room or rely on a filled room and bound.
        ASSERT_EQ(tovikStudyMemory::room(room, bound), c.room.has_value());
        if (!c.room) {
            // Nothing known: nothing is refused.
            EXPECT_NO_THROW(tovikStudyMemory::requireRoom(std::uint64_t(1) << 50, "everything"));
            continue;
        }
        EXPECT_EQ(room, *c.room);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(bound.rfind(c.bound, 0), 0u) << bound;

        // The bound is inclusive: a request for exactly the room passes, and one byte more is
        // refused. With a room of 0, a request for 0 bytes still passes.
        EXPECT_NO_THROW(tovikStudyMemory::requireRoom(*c.room, "the open"));
        try {
            tovikStudyMemory::requireRoom(*c.room + 1, "the open");
            ADD_FAILURE() << "not refused";
        } catch (const tovikMemoryRefusal& refusal) {
            EXPECT_EQ(refusal.getBytes(), *c.room + 1);
            EXPECT_EQ(refusal.getAvailable(), *c.room);
            // Compared with the whole text that room gave, not with the row's prefix.
            EXPECT_EQ(refusal.getBound(), bound);
        }
    }
}

TEST(tovikStudyMemory, ARefusalSaysWhatTheOpenNeedsAndWhatThereIsRoomFor)
{
    if (!tovikPlatform::tellsMemoryRoom())
        GTEST_SKIP() << "this system's side reads no limit files: it ends no process for its memory";
    RootGuard restore;
    // 250 MB of a 400 MB limit in use.
    tovikStudyMemory::setSystemRoot(writeRoot("refusal",
                                              {{"proc/self/cgroup", "0::/app.scope\n"},
                                               {"proc/meminfo", meminfo(8 << 20)},
                                               {"sys/fs/cgroup/app.scope/memory.max", "419430400\n"},
                                               {"sys/fs/cgroup/app.scope/memory.current", "262144000\n"}}));
    // 512 x 512 x 300 voxels at 6 bytes each: 450 MB.
    const std::uint64_t needed = tovikStudyMemory::neededBytes(512 * 512 * 300, 0);
    // 512 * 512 * 300 is 78643200, which still fits an int, and six times that is 471859200 bytes.
    EXPECT_EQ(needed, 450 * kMB);
    try {
        // The group has no memory.stat, so no cache is given back and the room is 400 - 250 = 150
        // MB, the figure in the message. The second argument becomes the text in its brackets.
        tovikStudyMemory::requireRoom(needed, "the samples, their copy and their texture");
        ADD_FAILURE() << "not refused";
    } catch (const std::bad_alloc& failure) {
        // Caught where any allocation failure of an open is.
        EXPECT_EQ(tovikOutOfMemoryText("opening ct.nii", failure),
                  "There is not enough memory for opening ct.nii: it needs 450.0 MB (the samples, their copy and "
                  "their texture), and this process may take only 150.0 MB more (the memory limit of its control "
                  "group, 400.0 MB, less what the group uses).");
    }
}

// Sets no root of its own: requireRoom has to see the real system here, as memoryRoom does through
// its argument.
TEST(tovikStudyMemory, TheSystemsOwnFiguresAreReadWhereItHasThem)
{
    // This process's own figures: on Linux the machine tells its available
    // memory; on Windows nothing is known and nothing refused.
    const tovikPlatform::MemoryRoom own = tovikPlatform::memoryRoom("/");
    if (!tovikPlatform::tellsMemoryRoom()) {
        EXPECT_FALSE(own.machineAvailable.has_value());
        EXPECT_FALSE(own.limitRoom.has_value());
        EXPECT_NO_THROW(tovikStudyMemory::requireRoom(std::uint64_t(1) << 50, "everything"));
        return;
    }
    // Has to stop the test on failure, because the next line dereferences the value.
    ASSERT_TRUE(own.machineAvailable.has_value());
    // A low floor that can reveal a missed unit: 8 GiB available is 8388608 kB, which taken as
    // bytes would be just 8 MB.
    EXPECT_GT(*own.machineAvailable, 16 * kMB);
    // Whether a limit applies depends on where the test runs. When there is one, its room is
    // expected to be filled in too, and cache given back must not lift it above the limit.
    if (own.limit) {
        EXPECT_LE(*own.limitRoom, *own.limit);
    }
    // A petabyte fits nowhere.
    EXPECT_THROW(tovikStudyMemory::requireRoom(std::uint64_t(1) << 50, "everything"), tovikMemoryRefusal);
}
