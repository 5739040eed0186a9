// Every service call that an operation makes, failed in turn. For each of the
// six operations of each type: run it once to learn its calls, then for each
// call k before the cleanup run, run it again with call k failing with a code
// of its own, and check that the code comes back unchanged, that nothing but
// the cleanup runs after the failing call, what the value and the object
// hold, that nothing is left allocated, and that the value a failed load left
// can be saved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "linear_types.hpp"

namespace {

using namespace linear;
using testing::EndsWith;
using testing::StartsWith;

enum class Family { fieldWrite, fieldRead, nestedSave, nestedLoad, topLevelSave, topLevelLoad };

const char* familyName(Family family) {
    switch (family) {
        case Family::fieldWrite: return "fieldWrite";
        case Family::fieldRead: return "fieldRead";
        case Family::nestedSave: return "nestedSave";
        case Family::nestedLoad: return "nestedLoad";
        case Family::topLevelSave: return "topLevelSave";
        case Family::topLevelLoad: return "topLevelLoad";
    }
    return "?";
}

void PrintTo(Family family, std::ostream* out) { *out << familyName(family); }

struct Outcome {
    c_Int32 result = 0;
    Lines log;
    Memory value;                  // loads: the value afterwards
    Bytes written;                 // field writer and nested save: the object's bytes
    std::uint64_t readPosition = 0;  // field reader and nested load
    std::vector<Bytes> archived;   // top-level save: the archive's objects
    std::size_t remaining = 0;     // top-level load: objects left in the archive
    int newBlocks = 0;   // blocks and objects left by the operation
    int newObjects = 0;
};

// Runs one operation on the type's sample (saves) or on its hand-made record
// (loads), with call number failAt (if any) failing with `code`.
Outcome run(const LinearType& type, Family family, int failAt, c_Int32 code) {
    recording::ObjectSave out("out");
    recording::ObjectLoad in("in", family == Family::fieldRead ? payloadBytes(type) : recordBytes(type));
    recording::ArchiveSave archiveSave("archive");
    recording::ArchiveLoad archiveLoad("archive", {recordBytes(type)});
    Outcome outcome;
    outcome.value = previous(type);
    recording::reset();
    const int blocksBefore = recording::liveBlocks();
    const int objectsBefore = recording::liveObjects();
    if (failAt > 0) recording::failCall(failAt, code);
    const Operations& op = type.operations;
    switch (family) {
        case Family::fieldWrite: outcome.result = op.fieldWrite(out.get(), type.sample); break;
        case Family::fieldRead: outcome.result = op.fieldRead(in.get(), outcome.value); break;
        case Family::nestedSave: outcome.result = op.nestedSave(out.get(), type.sample); break;
        case Family::nestedLoad: outcome.result = op.nestedLoad(in.get(), outcome.value); break;
        case Family::topLevelSave: outcome.result = op.topLevelSave(archiveSave.get(), type.sample); break;
        case Family::topLevelLoad: outcome.result = op.topLevelLoad(archiveLoad.get(), outcome.value); break;
    }
    outcome.log = recording::log();
    outcome.written = out.bytes();
    outcome.readPosition = in.readPosition();
    outcome.archived = archiveSave.objects();
    outcome.remaining = archiveLoad.remaining();
    outcome.newBlocks = recording::liveBlocks() - blocksBefore;
    outcome.newObjects = recording::liveObjects() - objectsBefore;
    recording::reset();
    return outcome;
}

std::string firstWord(const std::string& line) { return line.substr(0, line.find(' ')); }

int callsBeforeCleanup(const Lines& log) {
    int calls = 0;
    while (calls < static_cast<int>(log.size()) && firstWord(log[static_cast<std::size_t>(calls)]) != "cleanupExecute") {
        ++calls;
    }
    return calls;
}

std::size_t encodedSize(const Item& item) {
    return item.framed ? recording::encode::framedDoubleSize : recording::encode::bareDoubleSize;
}

class LinearFaults : public testing::TestWithParam<std::tuple<LinearType, Family>> {
protected:
    const LinearType& type() const { return std::get<0>(GetParam()); }
    Family family() const { return std::get<1>(GetParam()); }

    // What may follow the failing call k: the cleanup run of a top-level
    // operation, with its one entry once construction has succeeded.
    Lines cleanupAfter(int k, c_Int32 code) const {
        const bool save = family() == Family::topLevelSave;
        if (!save && family() != Family::topLevelLoad) return {};
        const std::string c = std::to_string(code);
        if (k == 1) return {"cleanupExecute 0 -1 " + c};
        const std::string object = save ? "save#1" : "load#1";
        const std::string destruct = save ? "objectSave.destruct" : "objectLoad.destruct";
        return {"cleanupExecute 1 -1 " + c + " {0 50 " + object + " " + destruct + "}", destruct + " " + object};
    }

    // A load that made `reads` payload reads: those fields hold the sample's
    // values, the others their previous ones.
    Memory partlyRead(std::size_t reads) const {
        Memory expected = previous(type());
        for (std::size_t i = 0; i < reads; ++i) {
            const double value = type().payload[i].value;
            for (std::size_t slot = 0; slot < expected.size(); ++slot) {
                if (type().sample[slot] == value) expected[slot] = value;
            }
        }
        return expected;
    }

    Bytes firstItems(std::size_t count) const {
        Bytes bytes;
        for (std::size_t i = 0; i < count && i < type().payload.size(); ++i) {
            const Bytes item = encoded(type().payload[i]);
            bytes.insert(bytes.end(), item.begin(), item.end());
        }
        return bytes;
    }
};

TEST_P(LinearFaults, EachCallFailingInTurnEndsTheOperation) {
    const Outcome baseline = run(type(), family(), 0, 0);
    ASSERT_EQ(baseline.result, 0);
    const int calls = callsBeforeCleanup(baseline.log);
    ASSERT_GT(calls, 0);

    for (int k = 1; k <= calls; ++k) {
        const std::string failing = baseline.log[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE("failing call " + std::to_string(k) + ": " + failing);
        const c_Int32 code = -1000 - k;
        const Outcome outcome = run(type(), family(), k, code);

        EXPECT_EQ(outcome.result, code);
        ASSERT_GE(outcome.log.size(), static_cast<std::size_t>(k));
        EXPECT_EQ(Lines(outcome.log.begin(), outcome.log.begin() + k - 1),
                  Lines(baseline.log.begin(), baseline.log.begin() + k - 1));
        EXPECT_THAT(outcome.log[static_cast<std::size_t>(k - 1)], StartsWith(firstWord(failing) + " "));
        EXPECT_THAT(outcome.log[static_cast<std::size_t>(k - 1)], EndsWith(" => " + std::to_string(code)));
        EXPECT_EQ(Lines(outcome.log.begin() + k, outcome.log.end()), cleanupAfter(k, code));
        EXPECT_EQ(outcome.newBlocks, 0);
        EXPECT_EQ(outcome.newObjects, 0);

        // Payload reads that succeeded before the failing call.
        std::size_t reads = 0;
        for (int i = 0; i + 1 < k; ++i) {
            const std::string function = firstWord(baseline.log[static_cast<std::size_t>(i)]);
            if (function.starts_with("popFront") && function != "popFrontObject") ++reads;
        }
        std::size_t readBytes = 0;
        for (std::size_t i = 0; i < reads; ++i) readBytes += encodedSize(type().payload[i]);

        // Whatever a failed load left, the value saves whole.
        if (family() == Family::fieldRead || family() == Family::nestedLoad || family() == Family::topLevelLoad) {
            recording::ObjectSave after("after");
            EXPECT_EQ(type().operations.fieldWrite(after.get(), outcome.value), 0);
            EXPECT_EQ(after.bytes().size(), payloadBytes(type()).size());
            recording::reset();
        }

        switch (family()) {
            case Family::fieldWrite:
                // Values written before the failure stay appended.
                EXPECT_EQ(outcome.written, firstItems(static_cast<std::size_t>(k - 1)));
                break;
            case Family::nestedSave:
                // Calls: getSize, writePreamble, the payload, getBegin, getSize. An
                // incomplete record keeps the length the preamble wrote.
                if (k <= 2) {
                    EXPECT_EQ(outcome.written, Bytes{});
                } else {
                    EXPECT_EQ(outcome.written,
                              recording::encode::join({recording::encode::preamble(1, static_cast<std::uint32_t>(type().tag)),
                                                       firstItems(static_cast<std::size_t>(k - 3))}));
                }
                break;
            case Family::topLevelSave:
                EXPECT_TRUE(outcome.archived.empty());
                break;
            case Family::fieldRead:
                EXPECT_EQ(outcome.value, partlyRead(reads));
                EXPECT_EQ(outcome.readPosition, readBytes);
                break;
            case Family::nestedLoad:
                EXPECT_EQ(outcome.value, partlyRead(reads));
                EXPECT_EQ(outcome.readPosition, (k == 1 ? 0 : recording::encode::preambleSize) + readBytes);
                break;
            case Family::topLevelLoad:
                EXPECT_EQ(outcome.value, partlyRead(reads));
                // The object is taken out once the pop (call 2) succeeds.
                EXPECT_EQ(outcome.remaining, k <= 2 ? 1u : 0u);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, LinearFaults,
                         testing::Combine(testing::ValuesIn(types()),
                                          testing::Values(Family::fieldWrite, Family::fieldRead, Family::nestedSave,
                                                          Family::nestedLoad, Family::topLevelSave,
                                                          Family::topLevelLoad)),
                         [](const testing::TestParamInfo<std::tuple<LinearType, Family>>& info) {
                             return std::get<0>(info.param).name + "_" + familyName(std::get<1>(info.param));
                         });

}  // namespace
