// When a computation writes its project: the interval's text, and the
// schedule's answers (no timing: intervals of 0 and of an hour).
#include <gtest/gtest.h>

#include "project/checkpoint_schedule.h"

namespace {

TEST(CheckpointSchedule, SecondsFromText) {
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    };
    const Case cases[] = {
        {"30", true, 30.0},  {"0", true, 0.0},     {"0.25", true, 0.25}, {"86400", true, 86400.0},
        {"5.", true, 5.0},   {".5", true, 0.5},    {"86400.5", false, 0}, {"-1", false, 0},
        {"", false, 0},      {".", false, 0},      {"1e3", false, 0},    {"1.2.3", false, 0},
        {" 5", false, 0},    {"5s", false, 0},     {"nan", false, 0},    {"inf", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double seconds = -7.0;
        EXPECT_EQ(c.ok, readCheckpointSeconds(c.text, seconds));
        EXPECT_EQ(c.ok ? c.seconds : -7.0, seconds);
    }
}

TEST(CheckpointSchedule, DueOncePerIntervalAndPendingOtherwise) {
    CheckpointSchedule every(0.0);
    EXPECT_TRUE(every.Due());
    EXPECT_FALSE(every.Pending());

    CheckpointSchedule hourly(3600.0);
    EXPECT_FALSE(hourly.Due());
    EXPECT_TRUE(hourly.Pending());
    // A watched map asks for a shorter interval; never a longer one.
    EXPECT_TRUE(hourly.DueWithin(0.0));
    EXPECT_TRUE(CheckpointSchedule(0.0).DueWithin(3600.0));
    hourly.Written();
    EXPECT_FALSE(hourly.Pending());
    EXPECT_FALSE(hourly.DueWithin(60.0));
    EXPECT_TRUE(hourly.Pending());
}

}  // namespace
