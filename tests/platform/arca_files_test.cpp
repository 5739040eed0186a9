// The archive service's files on a real file system: the modes a written
// file gets, symbolic links followed, targets and sources that are not
// regular files refused before anything is written or read, a writer killed
// part way, and a file changed or replaced while it is read.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform_archive.hpp"
#include "support/platform.hpp"
#include "zelarca.h"

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::readWholeFile;
using platform_test::sameBytes;
using platform_test::ScratchFolder;
using platform_test::writeWholeFile;

// The empty object in the middle is a case of its own: a frame with no bytes after it, which must
// be written, and on reading back must count as an object.
const std::vector<Bytes> objects = {{1, 2, 3}, {}, Bytes(300, 0x44)};

// Writes the objects above, for the tests to which the content does not matter beyond being a
// known archive.
c_Int32 writeWith(Writer writer, const std::string& path) { return writeWith(writer, path, objects); }

// The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits along with the permissions,
// so a special bit carried over is seen. A failed stat gives 0, which no case expects.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class WritePath : public ::testing::TestWithParam<Writer> {};

// Every TEST_P below runs once for each of the two ways to write, so both are held to the same
// rules for modes, links and targets.
INSTANTIATE_TEST_SUITE_P(Writers, WritePath, ::testing::Values(Writer::inMemory, Writer::bound),
                         [](const auto& info) { return info.param == Writer::inMemory ? "writeFile" : "boundSave"; });

TEST_P(WritePath, ModesComeFromTheUmaskOrFromAnOldFileOfOurOwnWithoutItsSpecialBits) {
    // A new file gets 0666 less the umask: 022 leaves 0644. An old file of our own passes on its
    // permissions whatever the umask: 0604 stays 0604 under 077, which would have cut it to 0600.
    // Its special bits are dropped, so 04755 becomes 0755.
    const struct {
        const char* what;
        bool existing;
        mode_t oldMode;
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {"new, umask 077", false, 0, 077, 0600},
        {"new, umask 022", false, 0, 022, 0644},
        {"new, umask 0", false, 0, 0, 0666},
        {"ours, 0604", true, 0604, 077, 0604},
        {"ours, set-user-ID 04755", true, 04755, 022, 0755},
        {"ours, set-group-ID and sticky 03770", true, 03770, 022, 0770},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so that a case marked as new does not find the file of the
        // one before it.
        ScratchFolder folder;
        const std::string path = folder.file("archive.zarc");
        if (c.existing) {
            ASSERT_TRUE(writeWholeFile(path, {1}));
            // The mode is set with chmod because, unlike the mode given when a file is created, it
            // is not cut down by the umask.
            ASSERT_EQ(::chmod(path.c_str(), c.oldMode), 0);
        }
        // The umask belongs to the whole process. It is put back right after the write and before
        // the first ASSERT, since an ASSERT that fails leaves the test and would pass the changed
        // umask on to later ones.
        const mode_t previous = ::umask(c.umask);
        const c_Int32 written = writeWith(GetParam(), path);
        ::umask(previous);
        ASSERT_EQ(written, 0) << c.what;
        EXPECT_EQ(modeOf(path), c.expected) << c.what;
        EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(objects))) << c.what;
    }
}

TEST_P(WritePath, AFileOfAnotherOwnerLendsNoModeAndNoSpecialBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give a file to another user";
    ScratchFolder folder;
    const std::string path = folder.file("theirs.zarc");
    ASSERT_TRUE(writeWholeFile(path, {1}));
    ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    // The mode is set after the owner because chown may clear the set-user-ID bit, and the test
    // would then not have the bit that it is about.
    ASSERT_EQ(::chmod(path.c_str(), 04777), 0);
    const mode_t previous = ::umask(022);
    const c_Int32 written = writeWith(GetParam(), path);
    ::umask(previous);
    ASSERT_EQ(written, 0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // 0644 is the mode of a new file under umask 022, so nothing of the old 04777 is left. The
    // owner checked next is the writer's, not the old file's.
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_uid, ::geteuid());
}

TEST_P(WritePath, SymbolicLinksAreFollowedAndTheFileTheyNameIsReplaced) {
    ScratchFolder folder;
    ASSERT_EQ(::mkdir(folder.file("data").c_str(), 0755), 0);
    const std::string real = folder.file("data/real.zarc");
    ASSERT_TRUE(writeWholeFile(real, {9}));
    // A relative target counts from the folder that holds the link, not from the process's working
    // folder. A writer that reads links itself has to join the two.
    ASSERT_EQ(::symlink("data/real.zarc", folder.file("relative").c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), folder.file("absolute").c_str()), 0);
    ASSERT_EQ(::symlink("relative", folder.file("chain").c_str()), 0);
    ASSERT_EQ(::symlink("data/new.zarc", folder.file("dangling").c_str()), 0);
    int round = 0;
    for (const char* link : {"relative", "absolute", "chain"}) {
        // Each round writes an object of another length, 1, 2 and then 3 bytes, so a write that
        // never reached the real file cannot pass on what the round before left there.
        const std::vector<Bytes> content = {Bytes(static_cast<std::size_t>(++round), 0x33)};
        ASSERT_EQ(writeWith(GetParam(), folder.file(link), content), 0) << link;
        EXPECT_TRUE(sameBytes(readWholeFile(real), expectedFile(content))) << link;
        struct stat status {};
        // lstat looks at the link itself, where stat would follow it. This shows that the link was
        // not replaced by the archive.
        ASSERT_EQ(::lstat(folder.file(link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link;
    }
    // A link to nothing yet makes the file it names, as open(2) would.
    ASSERT_EQ(writeWith(GetParam(), folder.file("dangling")), 0);
    EXPECT_TRUE(sameBytes(readWholeFile(folder.file("data/new.zarc")), expectedFile(objects)));
    // The folder of the links holds just what the test put there: no temporary file is left beside
    // the link that was written through.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"absolute", "chain", "dangling", "data", "relative"}));
    // Links in a loop are not followed for ever.
    ASSERT_EQ(::symlink("loop-b", folder.file("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", folder.file("loop-b").c_str()), 0);
    EXPECT_EQ(writeWith(GetParam(), folder.file("loop-a")), carcaResultIo);
    EXPECT_EQ(errno, ELOOP);
}

// As many links as the kernel follows in one lookup, and not one more.
TEST_P(WritePath, FortyLinksInARowAreFollowedAndFortyOneAreNot) {
    for (int links : {40, 41}) {
        ScratchFolder folder;
        ASSERT_TRUE(writeWholeFile(folder.file("real.zarc"), {9}));
        std::string next = "real.zarc";
        // Built from the far end: the last link names real.zarc and each earlier one names the
        // link made before it. After the loop, next is link-1, and following it passes through all
        // the links.
        for (int i = links; i > 0; --i) {
            const std::string name = "link-" + std::to_string(i);
            ASSERT_EQ(::symlink(next.c_str(), folder.file(name).c_str()), 0);
            next = name;
        }
        // Cleared so that the ELOOP checked below is the work of this write and not left over from
        // an earlier call.
        errno = 0;
        const c_Int32 written = writeWith(GetParam(), folder.file(next));
        if (links == 40) {
            EXPECT_EQ(written, 0);
            EXPECT_TRUE(sameBytes(readWholeFile(folder.file("real.zarc")), expectedFile(objects)));
        } else {
            EXPECT_EQ(written, carcaResultIo);
            EXPECT_EQ(errno, ELOOP);
            // The refused write leaves the file at the end of the chain with its old single byte.
            EXPECT_TRUE(sameBytes(readWholeFile(folder.file("real.zarc")), {9}));
        }
    }
}

TEST_P(WritePath, TargetsThatAreNotRegularFilesAreRefusedBeforeAnythingIsWritten) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0755), 0);
    // A link to a folder is judged by what it leads to, so following links does not get round the
    // refusal.
    ASSERT_EQ(::symlink("folder", folder.file("to-folder").c_str()), 0);
    const std::vector<std::string> names = {"fifo", "folder", "to-folder"};
    for (const std::string& name : names) {
        EXPECT_EQ(writeWith(GetParam(), folder.file(name)), carcaResultNotRegularFile) << name;
    }
    struct stat status {};
    ASSERT_EQ(::lstat(folder.file("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // The three names and nothing more: the refusal comes before a temporary file is made in the
    // folder.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"fifo", "folder", "to-folder"}));
    // A device stays the device, even for a process allowed to replace it.
    EXPECT_EQ(writeWith(GetParam(), "/dev/null"), carcaResultNotRegularFile);
    // stat on the path after the write tells whether the device is still there. Replacing it by a
    // rename would leave a regular file in its place.
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(WritePath, AWriterKilledPartWayLeavesNoFileAndTheOldContent) {
    ScratchFolder folder;
    // With O_TMPFILE the unfinished file has no name in the folder, so it goes away with the
    // process that held it. A named temporary file would outlast the kill, and the list of names
    // at the end would not hold.
    if (!unnamedFilesIn(folder.path())) GTEST_SKIP() << "this file system has no O_TMPFILE: the named fallback is used";
    const std::string path = folder.file("target.zarc");
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(writeWholeFile(path, old));
    // The child sends one byte through this pipe once its data is written, so the kill falls
    // between the writing and the commit without relying on time.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Flushed before the fork so that the child does not start with a copy of output still waiting
    // in the buffers.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Several megabytes reach the temporary file, then the writer waits
        // to be killed before its commit.
        carca_archiveSave* archive = nullptr;
        // The child leaves only through _exit or the signal. Returning, or an ASSERT, would carry
        // on with the test program in a second process. The codes 1 to 3 tell which step failed.
        if (carca_archiveSave_createFile(path.c_str(), &archive) != 0) ::_exit(1);
        for (int i = 0; i < 8; ++i)
            if (appendAll(archive, {Bytes(1 << 20, static_cast<std::uint8_t>(i))}) != 0) ::_exit(2);
        const char byte = 'w';
        if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
        // pause() returns after a signal that was handled, hence the loop: the child must neither
        // commit nor exit on its own.
        for (;;) ::pause();
    }
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so a child that exits early makes this read give 0
    // instead of waiting for ever.
    const ssize_t got = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    // The child is killed and waited for before got is checked, so that a failed check does not
    // leave a process behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the writer did not get as far as writing";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(sameBytes(readWholeFile(path), old));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"target.zarc"});
}

// ---- reading ---------------------------------------------------------------------------------------

TEST(ReadPath, SourcesThatAreNotRegularFilesAreRefusedWithoutWaitingOrReading) {
    ScratchFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);  // no writer: opening it would wait
    ASSERT_EQ(::symlink("fifo", folder.file("to-fifo").c_str()), 0);
    for (const std::string& path : {folder.file("fifo"), folder.file("to-fifo"), folder.path(),
                                    std::string("/dev/zero"), std::string("/dev/null")}) {
        // Starts as an address that is not null and is never used as a load, so that the check
        // below proves that a refused open sets the pointer to null.
        carca_archiveLoad* load = reinterpret_cast<carca_archiveLoad*>(&folder);
        EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultNotRegularFile) << path;
        EXPECT_EQ(load, nullptr);
    }
}

TEST(ReadPath, ALinkToAnArchiveIsRead) {
    ScratchFolder folder;
    ASSERT_EQ(writeWith(Writer::inMemory, folder.file("real.zarc")), 0);
    ASSERT_EQ(::symlink("real.zarc", folder.file("link").c_str()), 0);
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(folder.file("link").c_str(), &load), 0);
    EXPECT_TRUE(drain(load) == objects);
    carca_archiveLoad_destroy(load);
}

TEST(ReadPath, AFileShortenedOrChangedAfterOpeningGivesFileChangedAndLeavesTheObject) {
    ScratchFolder folder;
    const std::string path = folder.file("changing.zarc");
    // Object 2 lies past what reading objects 0 and 1 brought into memory,
    // so it is read from the file as the file is when it is taken.
    const std::vector<Bytes> content = {{1, 2, 3}, Bytes(2 << 20, 0x55), Bytes(3 << 20, 0x66), {7}};
    const Bytes file = expectedFile(content);
    // 24 for the header, 15 for object 0 with its frame, and 12 + 2097152 for object 1 with its
    // frame: object 2's frame starts at 2097203.
    const std::uint64_t third = 24 + (12 + 3) + (12 + (2 << 20));  // frame of object 2
    // Seen afresh, these files would be cut short, fail a checksum or claim too long an object.
    // Each was sound when it was opened, so the take must give carcaResultFileChanged for all of
    // them.
    const struct {
        const char* what;
        void (*change)(int fd, std::uint64_t third);
    } changes[] = {
        {"shortened into object 2", [](int fd, std::uint64_t at) { ASSERT_EQ(::ftruncate(fd, off_t(at + 100)), 0); }},
        {"shortened before object 2", [](int fd, std::uint64_t at) { ASSERT_EQ(::ftruncate(fd, off_t(at)), 0); }},
        {"a byte of object 2 changed",
         [](int fd, std::uint64_t at) { ASSERT_EQ(::pwrite(fd, "x", 1, off_t(at + 12 + 4000)), 1); }},
        {"object 2's length changed",
         [](int fd, std::uint64_t at) { ASSERT_EQ(::pwrite(fd, "\xFF\xFF\xFF\xFF", 4, off_t(at)), 4); }},
    };
    for (const auto& c : changes) {
        // The path is written whole again for each row, because the row before it left the file
        // changed.
        ASSERT_TRUE(writeWholeFile(path, file));
        carca_archiveLoad* load = nullptr;
        ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0) << c.what;
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
        ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
        // A descriptor of the test's own, on the same file as the load's: the change is made in
        // place, under the open load.
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        c.change(fd, third);
        ::close(fd);
        const c_UInt8* bytes = object.bytes;
        // A position other than 0, so that a take which resets the object load before it fails is
        // noticed.
        object.readPosition = 17;
        EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultFileChanged) << c.what;
        EXPECT_EQ(object.bytes, bytes);
        EXPECT_EQ(object.size, std::uint64_t{2} << 20);
        EXPECT_EQ(object.readPosition, 17u);
        std::uint32_t remaining = 0;
        EXPECT_EQ(carca_archiveLoad_remainingObjects(load, &remaining), 0);
        // Objects 2 and 3: the failed take does not count as one taken.
        EXPECT_EQ(remaining, 2u);
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveLoad_destroy(load);
    }
}

// An archive rewritten while it is open: every object taken is the one
// checked at opening, or the take gives carcaResultFileChanged and leaves the
// object load and the archive load as they were (a take made again fails the
// same way). Objects of 700 KiB: no two fit one read of the file's window
// (1 MiB), so each is read again, and found changed, on its own when it is
// taken; larger objects are read on their own anyway. A small archive is
// held whole since its opening.
TEST(ReadPath, AnArchiveRewrittenWhileOpenHandsOutWhatWasCheckedOrFileChanged) {
    ScratchFolder folder;
    const std::string path = folder.file("opened.zarc");
    const std::string other = folder.file("other.zarc");
    // 700 KiB is 716800 bytes, and two of them are 1433600, more than the window's 1048576.
    const std::size_t large = 700 << 10;
    const std::vector<Bytes> big = {Bytes(large, 0x11), Bytes(large, 0x22), Bytes(large, 0x33), Bytes(large, 0x44)};
    // The same lengths, other values, every checksum sound.
    const std::vector<Bytes> bigOther = {Bytes(large, 0x55), Bytes(large, 0x66), Bytes(large, 0x77), Bytes(large, 0x88)};
    // Objects larger than the window, each read straight into its own block.
    const std::vector<Bytes> huge = {Bytes(2 << 20, 0x11), Bytes(3 << 20, 0x22)};
    const std::vector<Bytes> hugeOther = {Bytes(2 << 20, 0x55), Bytes(3 << 20, 0x66)};
    const std::vector<Bytes> small = {Bytes(64, 0x11), Bytes(32, 0x22), Bytes(200, 0x33)};
    const std::vector<Bytes> smallOther = {Bytes(64, 0x55), Bytes(32, 0x66), Bytes(200, 0x77)};
    // Writes without truncating, so the file keeps its identity and, for a replacement of the same
    // size, its length. A short write counts as a failure.
    auto overwrite = [](const std::string& at, const Bytes& bytes, std::uint64_t offset) {
        const int fd = ::open(at.c_str(), O_WRONLY);
        const bool written = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
        if (fd >= 0) ::close(fd);
        return written;
    };
    const std::uint64_t bigFrame = 12 + large;  // object i's frame at 24 + i * bigFrame
    enum Change { inPlace, truncateThenWrite, renameOver, oneByte };
    // It is the bytes that count, not the fact of a write: the same archive written back is read
    // to its end. A rename fails no take either, as the open load still holds the old file. Nor
    // does a changed byte in object 0 once that is taken. In the row with a byte of object 2,
    // object 1 must still come out first.
    const struct {
        const char* what;
        const std::vector<Bytes>* content;
        const std::vector<Bytes>* replacement;  // written over the file, or moved over its path
        std::size_t takenBefore;                // objects taken before the change
        Change how;
        std::uint64_t byteAt;  // for oneByte
        int firstFailing;      // the first take to give carcaResultFileChanged, or -1
    } cases[] = {
        {"same size, other values, before the first take", &big, &bigOther, 0, inPlace, 0, 0},
        {"same size, other values, between takes", &big, &bigOther, 1, inPlace, 0, 1},
        {"truncated, then another archive appended", &big, &bigOther, 2, truncateThenWrite, 0, 2},
        {"truncated, then the same archive appended", &big, &big, 1, truncateThenWrite, 0, -1},
        {"another archive renamed over the path", &big, &bigOther, 1, renameOver, 0, -1},
        {"one byte of an object not yet taken", &big, nullptr, 1, oneByte, 24 + 2 * bigFrame + 12 + 1000, 2},
        {"one byte of an object already taken", &big, nullptr, 1, oneByte, 24 + 12 + 5, -1},
        {"one byte of the last frame's length", &big, nullptr, 3, oneByte, 24 + 3 * bigFrame, 3},
        {"objects larger than the window, other values, between takes", &huge, &hugeOther, 1, inPlace, 0, 1},
        {"a small archive, other values, before the first take", &small, &smallOther, 0, inPlace, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Bytes>& content = *c.content;
        ASSERT_TRUE(writeWholeFile(path, expectedFile(content)));
        carca_archiveLoad* load = nullptr;
        ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
        carca_archiveObjectLoad object;
        carca_archiveObjectLoad_construct(&object);
        // Checked against the content as well, so that a failure further down is known to come
        // from the change and not from a wrong start.
        for (std::size_t i = 0; i < c.takenBefore; ++i) {
            ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0);
            ASSERT_TRUE(sameBytes(Bytes(object.bytes, object.bytes + object.size), content[i]));
        }
        switch (c.how) {
            case inPlace: ASSERT_TRUE(overwrite(path, expectedFile(*c.replacement), 0)); break;
            case truncateThenWrite: ASSERT_TRUE(writeWholeFile(path, expectedFile(*c.replacement))); break;
            case renameOver:
                ASSERT_TRUE(writeWholeFile(other, expectedFile(*c.replacement)));
                ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
                break;
            case oneByte: {
                Bytes byte = {0};
                const Bytes file = readWholeFile(path);
                // The byte is flipped from what the file holds, so it is sure to differ. at()
                // throws if a row's offset lies outside the file.
                byte[0] = static_cast<std::uint8_t>(file.at(c.byteAt) ^ 0x01);
                ASSERT_TRUE(overwrite(path, byte, c.byteAt));
                break;
            }
        }
        for (std::size_t i = c.takenBefore; i < content.size(); ++i) {
            // The takes before this one must succeed with the content of the opening. From here
            // the load cannot get past the failure, so the loop ends after the two tries.
            if (c.firstFailing >= 0 && i == static_cast<std::size_t>(c.firstFailing)) {
                // If the very first take is the failing one, the object load is still as
                // constructed, and this copy is empty.
                const Bytes before(object.bytes, object.bytes + object.size);
                const c_UInt8* block = object.bytes;
                object.readPosition = 3;
                for (int again = 0; again < 2; ++again) {
                    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultFileChanged) << i;
                    EXPECT_EQ(object.bytes, block);
                    EXPECT_EQ(object.readPosition, 3u);
                    EXPECT_TRUE(sameBytes(Bytes(object.bytes, object.bytes + object.size), before));
                    std::uint32_t remaining = 0;
                    EXPECT_EQ(carca_archiveLoad_remainingObjects(load, &remaining), 0);
                    // Object i itself still counts as remaining: with four objects and a failure
                    // at 2, that is 2 on both tries.
                    EXPECT_EQ(remaining, content.size() - i);
                }
                break;
            }
            ASSERT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), 0) << i;
            EXPECT_TRUE(sameBytes(Bytes(object.bytes, object.bytes + object.size), content[i])) << i;
        }
        // Where nothing should fail, all the objects were taken, and the load must end as an
        // unchanged archive does.
        if (c.firstFailing < 0) {
            EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultNoMoreObjects);
        }
        carca_archiveObjectLoad_destruct(&object);
        carca_archiveLoad_destroy(load);
    }
}

}  // namespace
