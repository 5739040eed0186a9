// The archive service's file handling seen through its table of file
// operations: the order of the steps that make a write durable and atomic,
// each step failing in turn, the fallback where unnamed files are missing,
// and what reading asks of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform_archive.hpp"
#include "files.hpp"
#include "support/platform.hpp"
#include "zelarca.h"

namespace {

using namespace archive_test;
using platform_test::Bytes;
using platform_test::readWholeFile;
using platform_test::sameBytes;
using platform_test::ScratchFolder;
using platform_test::writeWholeFile;
using zelarca::fileOperations;

// Records each file operation by name, with what it was applied to, and can
// make the n-th call of one operation fail with a given errno.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::size_t> readSizes;
    std::vector<int> notCloseOnExec;  // descriptors the service opened without FD_CLOEXEC
    int opens = 0;                    // calls of open, which only reading and the folder use
    std::vector<std::string> temporaryNames;
    std::string failing;
    int failingCall = 1;  // the first call of `failing`, unless set
    int failingErrno = 0;
    int seen = 0;
    bool shortReads = false;  // pread finds the file ended
    // The n-th read at this offset gives its first byte changed.
    off_t changedOffset = -1;
    int changedRead = 0;
    int readsAtChangedOffset = 0;

    // Fails exactly one call. With failing "pread" and failingCall 2, the first call passes with
    // seen at 1, the second sets errno and fails, and the third passes again, so a retry succeeds.
    bool fails(const char* name) {
        if (failing != name) return false;
        if (++seen != failingCall) return false;
        errno = failingErrno;
        return true;
    }
};

// The hooks are lambdas without captures, as plain function pointers require, so what they record
// has to live in a global.
Recorder recorder;
// The real table, saved by SetUp. The hooks forward to it; going through fileOperations instead
// would make them call themselves.
zelarca::FileOperations original;

// Notes a descriptor just opened that would leak into a program run by exec.
int noteOpened(int fd) {
    // A negative descriptor is not queried, so the errno of a failed open reaches the service
    // unchanged.
    if (fd >= 0 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) recorder.notCloseOnExec.push_back(fd);
    return fd;
}

// Asks the saved table, so the helper's own look at a descriptor does not pass through a hook. A
// descriptor that cannot be examined counts as a file.
bool isFolder(int fd) {
    struct stat status {};
    return original.fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

class FileOperations : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = Recorder{};
        original = fileOperations;
        fileOperations.open = [](const char* path, int flags, mode_t mode) {
            ++recorder.opens;
            if (recorder.fails("open")) return -1;
            return noteOpened(original.open(path, flags, mode));
        };
        fileOperations.openat = [](int folder, const char* name, int flags, mode_t mode) {
            recorder.calls.push_back((flags & O_TMPFILE) == O_TMPFILE ? "openat unnamed"
                                     : std::strncmp(name, ".zelarca-", 9) == 0 ? "openat named temporary"
                                                                              : "openat");
            if (recorder.fails("openat")) return -1;
            return noteOpened(original.openat(folder, name, flags, mode));
        };
        fileOperations.write = [](int fd, const void* bytes, std::size_t count) -> ssize_t {
            recorder.calls.push_back("write");
            if (recorder.fails("write")) return -1;
            return original.write(fd, bytes, count);
        };
        fileOperations.pwrite = [](int fd, const void* bytes, std::size_t count, off_t offset) -> ssize_t {
            recorder.calls.push_back("pwrite");
            if (recorder.fails("pwrite")) return -1;
            return original.pwrite(fd, bytes, count, offset);
        };
        fileOperations.pread = [](int fd, void* bytes, std::size_t count, off_t offset) -> ssize_t {
            recorder.readSizes.push_back(count);
            if (recorder.fails("pread")) return -1;
            if (recorder.shortReads) return 0;
            const ssize_t got = original.pread(fd, bytes, count, offset);
            if (offset == recorder.changedOffset && ++recorder.readsAtChangedOffset == recorder.changedRead && got > 0)
                static_cast<unsigned char*>(bytes)[0] ^= 0x01;
            return got;
        };
        fileOperations.fsync = [](int fd) {
            recorder.calls.push_back(isFolder(fd) ? "fsync folder" : "fsync file");
            if (recorder.fails(isFolder(fd) ? "fsync folder" : "fsync file")) return -1;
            return original.fsync(fd);
        };
        fileOperations.fchmod = [](int fd, mode_t mode) {
            recorder.calls.push_back("fchmod");
            if (recorder.fails("fchmod")) return -1;
            return original.fchmod(fd, mode);
        };
        fileOperations.linkat = [](int fromFolder, const char* from, int toFolder, const char* to, int flags) {
            recorder.calls.push_back((flags & AT_EMPTY_PATH) != 0 ? "linkat empty path" : "linkat");
            if (recorder.fails("linkat")) return -1;
            return original.linkat(fromFolder, from, toFolder, to, flags);
        };
        fileOperations.renameat = [](int fromFolder, const char* from, int toFolder, const char* to) {
            recorder.calls.push_back("renameat");
            if (recorder.fails("renameat")) return -1;
            return original.renameat(fromFolder, from, toFolder, to);
        };
        fileOperations.unlinkat = [](int folder, const char* name, int flags) {
            recorder.calls.push_back("unlinkat");
            return original.unlinkat(folder, name, flags);
        };
        fileOperations.close = [](int fd) {
            const bool folder = isFolder(fd);
            recorder.calls.push_back(folder ? "close folder" : "close file");
            if (!folder && recorder.fails("close file")) {
                original.close(fd);
                return -1;
            }
            return original.close(fd);
        };
    }
    void TearDown() override { fileOperations = original; }

    // The calls that make the write durable and put it in place, in order.
    static std::vector<std::string> commitSteps() {
        std::vector<std::string> steps;
        // The prefix match keeps both forms of linkat. Opens, writes, closes, unlinks and mode
        // changes are left out, so a test can compare just the order of the commit.
        for (const std::string& call : recorder.calls)
            if (call == "fsync file" || call.starts_with("linkat") || call == "renameat" || call == "fsync folder")
                steps.push_back(call);
        return steps;
    }
};


// A short object, one of 3 MiB and an empty one, so that a write involves both a large body of
// data and an object with no bytes.
const std::vector<Bytes> content = {{1, 2, 3}, Bytes(3 << 20, 0x77), {}};

// A new target takes the unnamed file's first and only name; an old one is
// replaced through a temporary name, renamed at once.
TEST_F(FileOperations, TheFileIsSyncedThenLinkedThenRenamedThenTheFolderSynced) {
    // Runs both writers against a missing and an existing target, four rounds in all.
    for (Writer writer : {Writer::inMemory, Writer::bound})
    for (bool targetExists : {false, true}) {
        ScratchFolder folder;
        if (!unnamedFilesIn(folder.path())) GTEST_SKIP() << "this file system has no O_TMPFILE";
        const std::string path = folder.file("archive.zarc");
        if (targetExists) writeWholeFile(path, {1, 2, 3});
        // Clears the previous round, so the first call and the indices below belong to this write
        // alone.
        recorder = Recorder{};
        ASSERT_EQ(writeWith(writer, path, content), 0);
        // linkat cannot replace an existing name, so an old target needs the extra rename, which
        // swaps the files atomically. The file is synced before it gets any name, so a crash
        // cannot leave the name on unsynced data.
        EXPECT_EQ(commitSteps(), targetExists
                                     ? (std::vector<std::string>{"fsync file", "linkat", "renameat", "fsync folder"})
                                     : (std::vector<std::string>{"fsync file", "linkat", "fsync folder"}));
        // Every byte is written before the sync, and the file starts unnamed.
        ASSERT_FALSE(recorder.calls.empty());
        EXPECT_EQ(recorder.calls.front(), "openat unnamed");
        std::size_t lastWrite = 0;
        std::size_t sync = 0;
        for (std::size_t i = 0; i < recorder.calls.size(); ++i) {
            // The later assignment wins, so lastWrite ends at the final write of either kind. For
            // the bound writer that includes the pwrite of the header at the commit.
            if (recorder.calls[i] == "write" || recorder.calls[i] == "pwrite") lastWrite = i;
            if (recorder.calls[i] == "fsync file") sync = i;
        }
        EXPECT_LT(lastWrite, sync);
        EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
        // The temporary name used for a replacement must be gone as well.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"archive.zarc"});
    }
}

// Each step failing, over an old target and at a path where nothing was:
// the old content stays, or nothing is left at the path. (An unnamed file
// for a new path takes its name before the close, so a failed close must
// take the name away again.) Without an old target there is no mode to
// keep, and no rename where the file system has unnamed files.
TEST_F(FileOperations, EachFailingStepGivesIoWithItsErrnoAndLeavesTheTargetAndTheFolderAsTheyWere) {
    const struct {
        const char* step;
        int error;
        bool boundOnly;
        bool reachedForANewPath;
    } steps[] = {
        {"openat", EACCES, false, true}, {"write", ENOSPC, false, true},   {"pwrite", EIO, true, true},
        {"fsync file", EIO, false, true}, {"linkat", EPERM, false, true},  {"close file", EDQUOT, false, true},
        {"renameat", EXDEV, false, false}, {"fchmod", EPERM, false, false},
    };
    for (Writer writer : {Writer::inMemory, Writer::bound}) {
        for (bool targetExists : {true, false}) {
            for (const auto& step : steps) {
                if (step.boundOnly && writer != Writer::bound) continue;
                if (!targetExists && !step.reachedForANewPath) continue;
                ScratchFolder folder;
                // Only an unnamed file is linked.
                if (std::strcmp(step.step, "linkat") == 0 && !unnamedFilesIn(folder.path())) continue;
                const std::string path = folder.file("archive.zarc");
                if (targetExists) {
                    ASSERT_TRUE(writeWholeFile(path, {'o', 'l', 'd'}));
                }
                recorder = Recorder{};
                recorder.failing = step.step;
                recorder.failingErrno = step.error;
                errno = 0;
                SCOPED_TRACE(testing::Message() << step.step << (targetExists ? " over an old target" : " at a new path"));
                EXPECT_EQ(writeWith(writer, path, content), carcaResultIo);
                EXPECT_EQ(errno, step.error);
                if (targetExists) {
                    EXPECT_TRUE(sameBytes(readWholeFile(path), {'o', 'l', 'd'}));
                    EXPECT_EQ(folder.names(), std::vector<std::string>{"archive.zarc"});
                } else {
                    EXPECT_EQ(folder.names(), std::vector<std::string>{});
                }
            }
        }
    }
}

// The folder is synced last, when the new file already has its name. Reporting an error then would
// suggest that the old contents were still there, so the write counts as a success.
TEST_F(FileOperations, AFolderThatCannotBeSyncedDoesNotUndoTheWrite) {
    ScratchFolder folder;
    const std::string path = folder.file("archive.zarc");
    recorder.failing = "fsync folder";
    recorder.failingErrno = EINVAL;
    EXPECT_EQ(writeWith(Writer::inMemory, path, content), 0);
    EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
}

// The first round succeeds and the second fails at its first write. Unlike an unnamed file, the
// named temporary has to be removed explicitly after a failure.
TEST_F(FileOperations, WithoutUnnamedFilesANamedTemporaryFileIsRenamedOrRemoved) {
    for (int failingWrite : {0, 1}) {
        ScratchFolder folder;
        const std::string path = folder.file("archive.zarc");
        ASSERT_TRUE(writeWholeFile(path, {'o', 'l', 'd'}));
        recorder = Recorder{};
        // The file system has no O_TMPFILE; later, perhaps, the disk is full.
        fileOperations.openat = [](int at, const char* name, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                recorder.calls.push_back("openat unnamed");
                // This is what Linux reports when a file system does not support O_TMPFILE, and it
                // must lead to the named fallback instead of an error.
                errno = EOPNOTSUPP;
                return -1;
            }
            recorder.calls.push_back(std::strncmp(name, ".zelarca-", 9) == 0 ? "openat named temporary" : "openat");
            return original.openat(at, name, flags, mode);
        };
        if (failingWrite) {
            recorder.failing = "write";
            recorder.failingErrno = ENOSPC;
        }
        const c_Int32 written = writeWith(Writer::bound, path, content);
        // Guards the index below: entry 0 is the refused unnamed attempt and entry 1 the named
        // file made in its place.
        ASSERT_GE(recorder.calls.size(), 2u);
        EXPECT_EQ(recorder.calls[1], "openat named temporary");
        if (failingWrite) {
            EXPECT_EQ(written, carcaResultIo);
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_TRUE(sameBytes(readWholeFile(path), {'o', 'l', 'd'}));
        } else {
            EXPECT_EQ(written, 0);
            // There is no linkat, because the temporary file has had a name from the start and
            // just needs renaming over the target.
            EXPECT_EQ(commitSteps(), (std::vector<std::string>{"fsync file", "renameat", "fsync folder"}));
            EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
        }
        EXPECT_EQ(folder.names(), std::vector<std::string>{"archive.zarc"});
    }
}

TEST_F(FileOperations, WithoutProcTheUnnamedFileIsLinkedByItsDescriptor) {
    if (::geteuid() != 0) GTEST_SKIP() << "linking by descriptor needs CAP_DAC_READ_SEARCH";
    ScratchFolder folder;
    if (!unnamedFilesIn(folder.path())) GTEST_SKIP() << "this file system has no O_TMPFILE";
    const std::string path = folder.file("archive.zarc");
    // Just the first linkat fails, so the second attempt, which passes AT_EMPTY_PATH with the
    // descriptor, reaches the real call.
    recorder.failing = "linkat";
    recorder.failingErrno = ENOENT;  // as when /proc is not mounted
    ASSERT_EQ(writeWith(Writer::inMemory, path, content), 0);
    // The target is new, so the link made by descriptor gives the final name directly and no
    // rename follows.
    EXPECT_EQ(commitSteps(), (std::vector<std::string>{"fsync file", "linkat", "linkat empty path", "fsync folder"}));
    EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"archive.zarc"});
}

TEST_F(FileOperations, ATargetThatIsNoRegularFileIsRefusedBeforeAnyFileIsMadeOrWritten) {
    ScratchFolder folder;
    // Opening a FIFO for writing blocks until a reader appears, so a writer that opened the target
    // before checking its type could hang here.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0755), 0);
    for (Writer writer : {Writer::inMemory, Writer::bound}) {
        for (const char* name : {"fifo", "folder"}) {
            recorder = Recorder{};
            EXPECT_EQ(writeWith(writer, folder.file(name), content), carcaResultNotRegularFile) << name;
            EXPECT_EQ(recorder.calls, std::vector<std::string>{}) << name;
        }
    }
}

// Without unnamed files, and with the first random name already taken:
// the file there is left alone (O_EXCL) and another name is tried.
TEST_F(FileOperations, ANamedTemporaryNeverTakesOverAFileOfTheSameName) {
    ScratchFolder folder;
    // Static, because the hook below must not capture anything and can still name a variable with
    // static storage.
    static std::string collidingFolder;
    collidingFolder = folder.path();
    fileOperations.openat = [](int at, const char* name, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if (std::strncmp(name, ".zelarca-", 9) == 0) {
            recorder.temporaryNames.push_back(name);
            // Someone else's file appears under the first name drawn.
            if (recorder.temporaryNames.size() == 1) {
                // The other file is created just before the real openat runs, so the exclusive
                // creation meets it as if another process had won the race.
                EXPECT_TRUE(writeWholeFile(collidingFolder + "/" + name, {'o', 't', 'h'}));
            }
        }
        return original.openat(at, name, flags, mode);
    };
    const std::string path = folder.file("archive.zarc");
    ASSERT_EQ(writeWith(Writer::inMemory, path, content), 0);
    const std::vector<std::string>& names = recorder.temporaryNames;
    // One name for the collision and one for the successful retry. The checks below show that the
    // first file kept its contents and that the second ended up as the target.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_TRUE(sameBytes(readWholeFile(folder.file(names[0])), {'o', 't', 'h'}));
    EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{names[0], "archive.zarc"}));
}

TEST_F(FileOperations, EveryDescriptorTheServiceOpensIsClosedOnExec) {
    ScratchFolder folder;
    const std::string path = folder.file("archive.zarc");
    for (Writer writer : {Writer::inMemory, Writer::bound}) ASSERT_EQ(writeWith(writer, path, content), 0);
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    carca_archiveLoad_destroy(load);
    EXPECT_GE(recorder.opens, 3);  // the folder twice, the file read once
    // noteOpened looked at each descriptor returned by the open and openat hooks, so an empty list
    // covers the folder, the files written and the file read.
    EXPECT_EQ(recorder.notCloseOnExec, std::vector<int>{});
}

// A call interrupted by a signal before it moved anything is made again.
TEST_F(FileOperations, AnInterruptedCallIsMadeAgain) {
    const struct {
        const char* call;
        bool reading;
    } calls[] = {{"write", false}, {"pwrite", false}, {"open", true}, {"pread", true}};
    for (const auto& interrupted : calls) {
        ScratchFolder folder;
        const std::string path = folder.file("archive.zarc");
        // The reading rows need a finished archive, made before the recorder is armed. The writing
        // rows start with no file.
        if (interrupted.reading) {
            ASSERT_TRUE(writeWholeFile(path, expectedFile(content)));
        }
        recorder = Recorder{};
        recorder.failing = interrupted.call;
        recorder.failingErrno = EINTR;
        if (interrupted.reading) {
            carca_archiveLoad* load = nullptr;
            ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0) << interrupted.call;
            EXPECT_TRUE(drain(load) == content) << interrupted.call;
            carca_archiveLoad_destroy(load);
        } else {
            // The bound save writes its header again with pwrite at the commit.
            ASSERT_EQ(writeWith(Writer::bound, path, content), 0) << interrupted.call;
            EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content))) << interrupted.call;
        }
        // At least two calls show that the interruption took place and that another call followed.
        // A count of 0 would mean that the operation was never used and the row proved nothing.
        EXPECT_GE(recorder.seen, 2) << interrupted.call << " was not interrupted";
    }
}

TEST_F(FileOperations, ASourceThatIsNoRegularFileIsRefusedWithoutBeingOpened) {
    ScratchFolder folder;
    // Opening a FIFO for reading would block with no writer, and opening a device can have effects
    // of its own, so the type has to be known beforehand.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0755), 0);
    for (const std::string& path : {folder.file("fifo"), folder.file("folder"), std::string("/dev/null")}) {
        recorder = Recorder{};
        carca_archiveLoad* load = nullptr;
        EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultNotRegularFile) << path;
        // Reading opens its source through the open hook, so 0 means that the refusal came from
        // examining the path.
        EXPECT_EQ(recorder.opens, 0) << path;
    }
}

// ---- reading ----------------------------------------------------------------------------------------

TEST_F(FileOperations, OpeningLooksAtTheHeaderBeforeReadingFurther) {
    ScratchFolder folder;
    const std::string path = folder.file("large.bin");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // The sparse file has a large size but takes almost no disk space, so the test stays cheap
        // unless the service reads on.
        ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // a sparse 1 GiB of zeros
        ::close(fd);
    }
    carca_archiveLoad* load = nullptr;
    EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultNotAnArchive);
    // A single read of the 24-byte header is enough to reject the zeros, however large the file
    // is.
    EXPECT_EQ(recorder.readSizes, std::vector<std::size_t>{24});
}

TEST_F(FileOperations, ReadsAreBoundedWhateverTheFileSize) {
    ScratchFolder folder;
    const std::string path = folder.file("archive.zarc");
    // The first and third objects are megabytes long, so opening the archive with one read per
    // object would exceed the bound checked below.
    const std::vector<Bytes> big = {Bytes(5 << 20, 1), {2}, Bytes(3 << 20, 3)};
    ASSERT_TRUE(writeWholeFile(path, expectedFile(big)));
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    for (std::size_t size : recorder.readSizes) EXPECT_LE(size, zelarca::fileBufferSize);
    EXPECT_TRUE(drain(load) == big);
    carca_archiveLoad_destroy(load);
}

// Each read of the window fills it, whatever the view asked for: after an
// object larger than the window, the small objects that follow it are found
// in the window its last piece was read into. The open reads the header,
// then the file once from its first frame (three windows for 2.5 MiB and
// the small objects after it), reading again only the start of the large
// frame, which the first window could not hold whole: five reads at most.
TEST_F(FileOperations, EachReadFillsTheWindowSoThatOpeningReadsTheFileOnce) {
    ScratchFolder folder;
    const std::string path = folder.file("archive.zarc");
    std::vector<Bytes> objects = {Bytes((5 << 20) / 2, 1)};
    for (int i = 0; i < 100; ++i) objects.push_back(Bytes(100, static_cast<std::uint8_t>(i)));
    ASSERT_TRUE(writeWholeFile(path, expectedFile(objects)));
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    EXPECT_LE(recorder.readSizes.size(), 5u);
    EXPECT_TRUE(drain(load) == objects);
    carca_archiveLoad_destroy(load);
}

TEST_F(FileOperations, AFailedOrShortReadIsIoOrFileChanged) {
    ScratchFolder folder;
    const std::string path = folder.file("archive.zarc");
    ASSERT_TRUE(writeWholeFile(path, expectedFile(content)));
    // A non-null address that is never used as an archive; the null check below then shows that
    // the failed open cleared it.
    carca_archiveLoad* load = reinterpret_cast<carca_archiveLoad*>(&folder);
    recorder.failing = "pread";
    recorder.failingErrno = EIO;
    EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultIo);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(load, nullptr);
    recorder = Recorder{};
    recorder.failing = "pread";
    recorder.failingCall = 2;  // after the header: the file ends early
    recorder.failingErrno = EIO;
    EXPECT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), carcaResultIo);
    recorder = Recorder{};
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    recorder.shortReads = true;  // shortened once opened
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    // The open saw the full length, so a pread that now finds the end means that the file shrank
    // in between. That has a code of its own, apart from an I/O error.
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultFileChanged);
    EXPECT_EQ(object.bytes, nullptr);
    recorder.shortReads = false;
    // The failed pop must not have used up the first object: once reads work again, the complete
    // content still comes out.
    EXPECT_TRUE(drain(load) == content);
    carca_archiveLoad_destroy(load);
}

// A seek reads none of the objects it passes: twelve objects of 300,000
// bytes make four runs of three, and after the open, going to an object that
// starts a run reads nothing, going to any other reads its run once (then
// its take reads nothing more), and the end is known without a read. A run
// found changed gives carcaResultFileChanged and leaves the load where it was.
TEST_F(FileOperations, ASeekReadsOnlyTheRunOfTheObjectItGoesTo) {
    ScratchFolder folder;
    const std::string path = folder.file("runs.zarc");
    std::vector<Bytes> objects;
    for (int i = 0; i < 12; ++i) objects.push_back(Bytes(300000, static_cast<std::uint8_t>(i)));
    ASSERT_TRUE(writeWholeFile(path, expectedFile(objects)));
    const std::vector<std::uint64_t> frames = frameOffsets(objects);
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openFile(path.c_str(), &load), 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    const auto takes = [&](std::size_t index) {
        return carca_archiveLoad_popFrontArchiveObjectLoad(load, &object) == 0 &&
               Bytes(object.bytes, object.bytes + object.size) == objects[index];
    };
    const struct {
        std::uint32_t index;
        std::size_t reads;  // by the seek, then by the take
        std::size_t takeReads;
    } moves[] = {{10, 1, 0}, {11, 0, 0}, {3, 0, 1}, {1, 1, 0}, {7, 1, 0}, {0, 0, 1}};
    for (const auto& move : moves) {
        recorder.readSizes.clear();
        ASSERT_EQ(carca_archiveLoad_seekObject(load, move.index), 0) << move.index;
        EXPECT_EQ(recorder.readSizes.size(), move.reads) << move.index;
        recorder.readSizes.clear();
        EXPECT_TRUE(takes(move.index)) << move.index;
        EXPECT_EQ(recorder.readSizes.size(), move.takeReads) << move.index;
    }
    recorder.readSizes.clear();
    EXPECT_EQ(carca_archiveLoad_seekObject(load, 12), 0);
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultNoMoreObjects);
    EXPECT_TRUE(recorder.readSizes.empty());
    // Run 3 (objects 9 to 11) changed on its next read: the seek into it fails
    // and the load stays at the end; read sound again, it goes there.
    recorder.changedOffset = static_cast<off_t>(frames[9]);
    recorder.changedRead = 1;
    EXPECT_EQ(carca_archiveLoad_seekObject(load, 10), carcaResultFileChanged);
    std::uint32_t left = 99;
    ASSERT_EQ(carca_archiveLoad_remainingObjects(load, &left), 0);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(carca_archiveLoad_seekObject(load, 10), 0);
    EXPECT_TRUE(takes(10));
    EXPECT_TRUE(takes(11));
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveLoad_destroy(load);
}

}  // namespace

// ---- the write path's modes and groups, and streams read in pieces -------------

namespace {

// Kept apart from Recorder because the hooks below replace the fixture's hooks for openat, fchmod
// and renameat, whose calls then no longer reach recorder.
struct ModeRecord {
    std::vector<mode_t> createdWith;  // the mode of each named temporary file made
    std::vector<std::string> steps;   // fchmod with its mode, fchown, renameat, in order
    // Makes the fchown hook fail with EPERM, as the kernel does for a process that may not give a
    // file that group.
    bool refuseChown = false;
} modes;

void withoutUnnamedFiles() {
    // Clears earlier records, so a test that also calls recordModesAndGroups gets a fresh start
    // for both.
    modes = ModeRecord{};
    fileOperations.openat = [](int at, const char* name, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if (std::strncmp(name, ".zelarca-", 9) == 0) modes.createdWith.push_back(mode);
        return original.openat(at, name, flags, mode);
    };
}

// Leaves modes as it is, so the caller must reset it first, either directly or through
// withoutUnnamedFiles.
void recordModesAndGroups() {
    fileOperations.fchmod = [](int fd, mode_t mode) {
        char text[32];
        // Four octal digits put the mode in the step's text, for example "fchmod 0640", so one
        // comparison checks both the order and the value.
        std::snprintf(text, sizeof text, "fchmod %04o", static_cast<unsigned>(mode));
        modes.steps.push_back(text);
        return original.fchmod(fd, mode);
    };
    fileOperations.fchown = [](int fd, uid_t owner, gid_t group) {
        modes.steps.push_back("fchown");
        if (modes.refuseChown) {
            errno = EPERM;
            return -1;
        }
        return original.fchown(fd, owner, group);
    };
    fileOperations.renameat = [](int fromFolder, const char* from, int toFolder, const char* to) {
        modes.steps.push_back("renameat");
        return original.renameat(fromFolder, from, toFolder, to);
    };
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    // Drops the file type and keeps the permission and special bits: a regular file's 0100640
    // becomes 0640.
    return status.st_mode & 07777;
}

}  // namespace

TEST_F(FileOperations, ANamedTemporaryFileIsTheOwnersAloneUntilItsModeIsSetJustBeforeTheRename) {
    // Fixes the mask so that a new file's mode is predictable: 0666 without the bits of 022 is
    // 0644, the value expected in the first row. An existing target's mode is kept instead.
    const mode_t mask = ::umask(022);
    const struct {
        bool targetExists;
        mode_t oldMode;
        mode_t expected;
    } cases[] = {{false, 0, 0644}, {true, 0640, 0640}, {true, 0604, 0604}};
    for (const auto& row : cases) {
        ScratchFolder folder;
        const std::string path = folder.file("archive.zarc");
        if (row.targetExists) {
            ASSERT_TRUE(writeWholeFile(path, {'o', 'l', 'd'}));
            // chmod is not subject to the umask, so the old file gets exactly the mode in the row.
            ASSERT_EQ(::chmod(path.c_str(), row.oldMode), 0);
        }
        withoutUnnamedFiles();
        recordModesAndGroups();
        ASSERT_EQ(writeWith(Writer::inMemory, path, content), 0);
        // Created as 0600, the temporary file cannot be opened by other users while it is still
        // being filled, whatever its final mode will be.
        EXPECT_EQ(modes.createdWith, std::vector<mode_t>{0600});
        char finalMode[32];
        std::snprintf(finalMode, sizeof finalMode, "fchmod %04o", static_cast<unsigned>(row.expected));
        // The only change of mode comes after every write and before the rename.
        std::vector<std::string> modeSteps;
        for (const std::string& step : modes.steps)
            if (step != "fchown") modeSteps.push_back(step);
        EXPECT_EQ(modeSteps, (std::vector<std::string>{finalMode, "renameat"}));
        EXPECT_EQ(modeOf(path), row.expected);
        EXPECT_TRUE(sameBytes(readWholeFile(path), expectedFile(content)));
        // Puts back the real table. The next round installs again the hooks it needs.
        fileOperations = original;
    }
    ::umask(mask);
}

TEST_F(FileOperations, AReplacedFileKeepsItsGroupWhereTheWriterMaySetItElseLosesTheGroupsBits) {
    // A group the process may give its files: a supplementary one, or any
    // group for a privileged process.
    gid_t other = 0;
    // getgroups with a size of 0 only returns the count. The extra element keeps the second call's
    // size above 0 when there are no supplementary groups; with 0 it would again just count.
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid()) other = groups[static_cast<std::size_t>(i)];
    // A privileged process may use any group number, so one that differs from its own is made up.
    // Here 0 stands for no group found.
    if (other == 0 && ::geteuid() == 0) other = ::getegid() + 4321;
    if (other == 0) GTEST_SKIP() << "the process has no second group to give a file";
    for (bool refused : {false, true}) {
        ScratchFolder folder;
        const std::string path = folder.file("archive.zarc");
        ASSERT_TRUE(writeWholeFile(path, {'o', 'l', 'd'}));
        // An owner of -1 leaves the owner unchanged and sets just the group.
        ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), other), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        modes = ModeRecord{};
        modes.refuseChown = refused;
        recordModesAndGroups();
        ASSERT_EQ(writeWith(Writer::inMemory, path, content), 0) << refused;
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // The group has to be tried before the mode is chosen, because the mode depends on whether
        // the group could be kept.
        EXPECT_EQ(modes.steps.front(), "fchown");
        EXPECT_EQ(status.st_gid, refused ? ::getegid() : other) << refused;
        // When the group is refused, the file belongs to the writer's own group. Keeping 0640
        // would let that group read what was meant for another, so the group bits go and 0600
        // remains.
        EXPECT_EQ(status.st_mode & 0777, refused ? 0600u : 0640u) << refused;
        fileOperations = original;
    }
}

TEST_F(FileOperations, APathEndingInASlashIsNoRegularFileWhateverItNames) {
    ScratchFolder folder;
    ASSERT_TRUE(writeWholeFile(folder.file("file"), {'o', 'l', 'd'}));
    ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0755), 0);
    // Covers a regular file, a folder and a name that does not exist. The slash asks for a folder
    // in each case, so the result must not depend on what is there.
    for (const char* name : {"file/", "folder/", "missing/"}) {
        recorder = Recorder{};
        EXPECT_EQ(writeWith(Writer::inMemory, folder.file(name), content), carcaResultNotRegularFile) << name;
        EXPECT_EQ(recorder.calls, std::vector<std::string>{}) << name;
    }
    EXPECT_TRUE(sameBytes(readWholeFile(folder.file("file")), {'o', 'l', 'd'}));
}

namespace {
// Counts the calls of the read hook below, which cannot capture a local counter.
int interruptions = 0;
}

TEST_F(FileOperations, AStreamReadInInterruptedOneByteReadsGivesTheSameObjects) {
    const std::vector<Bytes> small = {{1, 2, 3}, Bytes(1000, 0x42), {}};
    const Bytes file = expectedFile(small);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
    ::close(ends[1]);
    interruptions = 0;
    fileOperations.read = [](int fd, void* bytes, std::size_t count) -> ssize_t {
        recorder.readSizes.push_back(count);
        if (++interruptions % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        return original.read(fd, bytes, count == 0 ? 0 : 1);
    };
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openStream(ends[0], &load), 0);
    EXPECT_TRUE(drain(load) == small);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultNoMoreObjects);
    carca_archiveLoad_destroy(load);
    ::close(ends[0]);
    // A read that fails otherwise is carcaResultIo with its errno, and stays:
    // here the first read past the header, that of the stream's buffer.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], file.data(), 30), 30);
    fileOperations.read = [](int fd, void* bytes, std::size_t count) -> ssize_t {
        if (count > 24) {
            errno = EIO;
            return -1;
        }
        return original.read(fd, bytes, count);
    };
    ASSERT_EQ(carca_archiveLoad_openStream(ends[0], &load), 0);
    for (int again = 0; again < 2; ++again) {
        errno = 0;
        EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultIo);
        EXPECT_EQ(errno, EIO);
    }
    carca_archiveLoad_destroy(load);
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST_F(FileOperations, AStreamOfManySmallObjectsIsReadAMegabyteAtATime) {
    // 2,000 objects of 100 bytes: the header, then the buffer's reads, not
    // one or two reads per object.
    const std::vector<Bytes> small(2000, Bytes(100, 0x42));
    const Bytes file = expectedFile(small);
    ScratchFolder folder;
    const std::string path = folder.file("small.zarc");
    ASSERT_TRUE(writeWholeFile(path, file));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fileOperations.read = [](int descriptor, void* bytes, std::size_t count) -> ssize_t {
        recorder.readSizes.push_back(count);
        return original.read(descriptor, bytes, count);
    };
    recorder = Recorder{};
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openStream(fd, &load), 0);
    EXPECT_TRUE(drain(load) == small);  // to carcaResultNoMoreObjects
    carca_archiveLoad_destroy(load);
    ::close(fd);
    // The header's 24 bytes, the 224,000 bytes of frames in one read, and
    // the read that finds the end.
    EXPECT_EQ(recorder.readSizes, (std::vector<std::size_t>{24, zelarca::fileBufferSize, zelarca::fileBufferSize}));
}

TEST_F(FileOperations, AClaimedLengthIsReadInBlocksThatGrowWithWhatArrives) {
    Bytes file = header(1);
    const Bytes claimed = frameHeader(0x7FFFFFFF, 0);
    file.insert(file.end(), claimed.begin(), claimed.end());
    file.resize(file.size() + 1000, 0x5A);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], file.data(), file.size()), static_cast<ssize_t>(file.size()));
    ::close(ends[1]);
    fileOperations.read = [](int fd, void* bytes, std::size_t count) -> ssize_t {
        recorder.readSizes.push_back(count);
        return original.read(fd, bytes, count);
    };
    carca_archiveLoad* load = nullptr;
    ASSERT_EQ(carca_archiveLoad_openStream(ends[0], &load), 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    EXPECT_EQ(carca_archiveLoad_popFrontArchiveObjectLoad(load, &object), carcaResultTruncated);
    // The stream's buffer, then a block that grows from 64 KiB with what has
    // come: never a read of the claimed 2 GiB.
    ASSERT_FALSE(recorder.readSizes.empty());
    for (std::size_t size : recorder.readSizes) EXPECT_LE(size, zelarca::fileBufferSize);
    carca_archiveLoad_destroy(load);
    ::close(ends[0]);
}

// Recovery reads the file through its window, in order: a few reads per
// window's worth of the file, each byte read about once, however many frames
// and candidates it looks at (here 25,000 objects and a 64 KiB sector zeroed
// among them).
TEST_F(FileOperations, ARecoveryScanReadsEachByteAboutOnce) {
    ScratchFolder folder;
    const std::string path = folder.file("damaged.zarc");
    std::vector<Bytes> objects;
    for (int i = 0; i < 25000; ++i) objects.push_back(Bytes(88 + i % 9, static_cast<std::uint8_t>(i)));
    Bytes file = expectedFile(objects);
    const std::size_t sector = file.size() / 2;
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(sector),
              file.begin() + static_cast<std::ptrdiff_t>(sector + (64 << 10)), 0);
    ASSERT_TRUE(writeWholeFile(path, file));
    recorder = Recorder{};
    carca_archiveRecovery* recovery = nullptr;
    ASSERT_EQ(carca_archiveRecovery_openFile(path.c_str(), &recovery), 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    carca_recoveredObject found{};
    std::size_t kept = 0;
    while (carca_archiveRecovery_next(recovery, &object, &found) == 0) ++kept;
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveRecovery_destroy(recovery);
    std::size_t intact = 0;
    const std::vector<std::uint64_t> offsets = frameOffsets(objects);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::uint64_t end = offsets[i] + 12 + objects[i].size();
        if (end <= sector || offsets[i] >= sector + (64 << 10)) ++intact;
    }
    EXPECT_EQ(kept, intact);
    EXPECT_EQ(found.lostEnd, file.size());
    std::size_t total = 0;
    for (std::size_t size : recorder.readSizes) total += size;
    // The window's reads, and those of the 16 KiB window that the chains
    // walked past the window's end are read through.
    const std::size_t windows = file.size() / zelarca::fileBufferSize + 1;
    EXPECT_LE(recorder.readSizes.size(), 3 * windows + file.size() / (16 << 10));
    EXPECT_LE(total, 2 * file.size());
}

// An object larger than the window is hashed through the window, then copied
// out straight from the file: the copy is checked again, and bytes that
// changed in between (the second read of the object's first byte, at 36)
// give FileChanged, never an object.
TEST_F(FileOperations, ARecoveredObjectIsCheckedAgainOnceCopiedOut) {
    ScratchFolder folder;
    const std::string path = folder.file("archive.zarc");
    const std::vector<Bytes> objects = {Bytes(zelarca::fileBufferSize + 4096, 0x3C), {1, 2}};
    ASSERT_TRUE(writeWholeFile(path, expectedFile(objects)));
    carca_archiveRecovery* recovery = nullptr;
    ASSERT_EQ(carca_archiveRecovery_openFile(path.c_str(), &recovery), 0);
    carca_archiveObjectLoad object;
    carca_archiveObjectLoad_construct(&object);
    carca_recoveredObject found{};
    recorder.changedOffset = 36;
    recorder.changedRead = 2;
    EXPECT_EQ(carca_archiveRecovery_next(recovery, &object, &found), carcaResultFileChanged);
    EXPECT_EQ(object.bytes, nullptr);
    EXPECT_EQ(recorder.readsAtChangedOffset, 2);
    recorder.changedOffset = -1;
    ASSERT_EQ(carca_archiveRecovery_next(recovery, &object, &found), 0);
    EXPECT_EQ(found.objectIndex, 0u);
    EXPECT_TRUE(Bytes(object.bytes, object.bytes + object.size) == objects[0]);
    carca_archiveObjectLoad_destruct(&object);
    carca_archiveRecovery_destroy(recovery);
}

TEST_F(FileOperations, DiagnosingAFileThatIsNoArchiveReadsOnlyItsHeader) {
    ScratchFolder folder;
    const std::string path = folder.file("zeros");
    ASSERT_TRUE(writeWholeFile(path, Bytes(3 << 20, 0)));
    recorder = Recorder{};
    std::uint32_t index = 0;
    std::uint64_t offset = 0;
    EXPECT_EQ(carca_archive_diagnoseFile(path.c_str(), &index, &offset), carcaResultNotAnArchive);
    std::size_t total = 0;
    // Adds up the sizes requested, so the check holds however the header is divided into reads and
    // fails as soon as one byte beyond it is asked for.
    for (std::size_t size : recorder.readSizes) total += size;
    EXPECT_EQ(total, 24u);
}
