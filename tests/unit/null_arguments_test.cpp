// The one null-argument policy of the exported functions: a null handle or a null
// value is refused with resultNullArgument before any service is called, so
// nothing is written, read, allocated or taken out of an archive, and the value
// is left as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "double/recording_services.hpp"
#include "support/samples.hpp"

namespace {

template <class T>
class NullArguments : public testing::Test {
protected:
    void SetUp() override { recording::reset(); }
};

TYPED_TEST_SUITE(NullArguments, samples::Types<>, samples::TypeNames);

// Each function with a null first and then a null second argument; the other
// one is valid.
TYPED_TEST(NullArguments, AreRefusedBeforeAnyServiceCall) {
    using T = TypeParam;
    using Ops = zelarmt::Traits<T>;
    recording::ObjectSave out("out", {0x5A});
    recording::ObjectLoad in("in", {1, 2, 3});
    recording::ArchiveSave archiveSave("archive");
    recording::ArchiveLoad archiveLoad("archive", {{1, 2, 3}});
    T value;
    std::memset(static_cast<void*>(&value), 0xA5, sizeof value);
    T untouched = value;

    EXPECT_EQ(Ops::fieldSave(nullptr, &value), resultNullArgument);
    EXPECT_EQ(Ops::fieldSave(out.get(), nullptr), resultNullArgument);
    EXPECT_EQ(Ops::nestedSave(nullptr, &value), resultNullArgument);
    EXPECT_EQ(Ops::nestedSave(out.get(), nullptr), resultNullArgument);
    EXPECT_EQ(Ops::topSave(nullptr, &value), resultNullArgument);
    EXPECT_EQ(Ops::topSave(archiveSave.get(), nullptr), resultNullArgument);
    EXPECT_EQ(Ops::fieldLoad(nullptr, &value), resultNullArgument);
    EXPECT_EQ(Ops::fieldLoad(in.get(), nullptr), resultNullArgument);
    EXPECT_EQ(Ops::nestedLoad(nullptr, &value), resultNullArgument);
    EXPECT_EQ(Ops::nestedLoad(in.get(), nullptr), resultNullArgument);
    EXPECT_EQ(Ops::topLoad(nullptr, &value), resultNullArgument);
    EXPECT_EQ(Ops::topLoad(archiveLoad.get(), nullptr), resultNullArgument);

    EXPECT_TRUE(recording::log().empty());
    EXPECT_EQ(std::memcmp(&value, &untouched, sizeof value), 0);
    EXPECT_EQ(out.bytes(), (recording::Bytes{0x5A}));
    EXPECT_EQ(in.readPosition(), 0u);
    EXPECT_TRUE(archiveSave.objects().empty());
    EXPECT_EQ(archiveLoad.remaining(), 1u);
}

}  // namespace
