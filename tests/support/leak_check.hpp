// A fixture that fails a test which leaves behind an object made through
// construct or a block of the recording double. Counts are taken from the
// test's own start, so that what another test left is not blamed on this one.
#ifndef ZELARMT_TESTS_SUPPORT_LEAK_CHECK_HPP
#define ZELARMT_TESTS_SUPPORT_LEAK_CHECK_HPP

#include <gtest/gtest.h>

#include "double/recording_services.hpp"

template <class Base = testing::Test>
class LeakCheck : public Base {
protected:
    void SetUp() override {
        recording::reset();
        blocksBefore_ = recording::liveBlocks();
        objectsBefore_ = recording::liveObjects();
    }
    void TearDown() override {
        EXPECT_EQ(recording::liveObjects(), objectsBefore_) << "an object made by construct was not destroyed";
        EXPECT_EQ(recording::liveBlocks(), blocksBefore_) << "a block was not released";
    }
    int blocksBefore_ = 0;
    int objectsBefore_ = 0;
};

#endif
