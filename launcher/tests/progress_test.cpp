/*
 * Tests for the progress helpers: byte and duration formatting, the JSON form of a download
 * progress reading, and ProgressTracker's counting, rate estimate and shared state. A ManualClock
 * handed to the tracker as its clock makes elapsed time exact, so rates and remaining times can be
 * checked against worked numbers. feed drives a tracker at a steady rate in tenth-of-a-second
 * ticks. Within a test the order is: set the length, move the clock, add steps, then read.
 */
#include "util/progress.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using std::chrono::duration;
using TimePoint = std::chrono::steady_clock::time_point;

// A clock that moves only when the test says so.
class ManualClock {
public:
    // The returned clock reads now_ through this, so it must not outlive the ManualClock, and
    // every later advance is seen by the tracker.
    ProgressTracker::Clock clock() {
        return [this] { return now_; };
    }
    void advance(double seconds) {
        // duration_cast truncates the seconds to whole ticks of the steady clock.
        now_ += std::chrono::duration_cast<TimePoint::duration>(duration<double>(seconds));
    }

private:
    // Starting an hour past the clock's epoch keeps every reading away from the zero time point.
    TimePoint now_{std::chrono::hours(1)};
};

// Feeds `rate` steps per second in tenth-of-a-second steps for `seconds`.
void feed(ProgressTracker& tracker, ManualClock& clock, std::uint64_t rate, int seconds) {
    // rate / 10 is integer division, so a rate that is not a multiple of ten feeds less than rate
    // per second. For example, rate 1'000 for 2 seconds is 20 ticks of 100 steps.
    for (int i = 0; i < seconds * 10; ++i) {
        clock.advance(0.1);
        tracker.inc(rate / 10);
    }
}

// One row of the byte table: the input and its expected text in 1024-based and 1000-based units.
struct BytesCase {
    std::uint64_t value;
    const char* binary;
    const char* decimal;
};

// The unit is chosen before rounding. So 1'048'575 / 1024 = 1023.999 stays in KiB and prints
// 1024.00 KiB, and 1023 bytes prints as bytes on the binary scale but as 1.02 kB on the decimal
// one. The largest uint64 checks the top units, EiB and EB.
TEST(ByteUnits, ScaleAndRoundAsTabled) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    const BytesCase cases[] = {
        {0, "0 B", "0 B"},
        {999, "999 B", "999 B"},
        {1000, "1000 B", "1.00 kB"},
        {1023, "1023 B", "1.02 kB"},
        {1024, "1.00 KiB", "1.02 kB"},
        {1152, "1.12 KiB", "1.15 kB"},  // 1.125 KiB: a tie, rounds to even like printf
        {1536, "1.50 KiB", "1.54 kB"},
        {999'999, "976.56 KiB", "1000.00 kB"},  // just under the next unit stays in this one
        {1'048'575, "1024.00 KiB", "1.05 MB"},
        {1'572'864, "1.50 MiB", "1.57 MB"},
        {12'345'678, "11.77 MiB", "12.35 MB"},
        {1'073'741'824, "1.00 GiB", "1.07 GB"},
        {kMax, "16.00 EiB", "18.45 EB"},
    };
    for (const auto& c : cases) {
        // Streaming the value names the failing row.
        EXPECT_EQ(binary_bytes(c.value), c.binary) << c.value;
        EXPECT_EQ(decimal_bytes(c.value), c.decimal) << c.value;
    }
}

// The cases pin the thresholds: a larger unit takes over at one and a half of it less half of the
// next smaller unit, and reads 2 there. For example, days start at 1.5 × 86'400 − 1'800 = 127'800
// seconds. Below a threshold, counts round to the nearest, so 5'369 s is 89.48 minutes and reads
// 89. Negative and NaN inputs read 0 seconds, and 1e300 saturates at the uint64 maximum.
TEST(DurationInWords, PicksUnitAtOneAndAHalfWithHalfOfTheNextAsSlack) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 seconds"},
        {0.4, "0 seconds"},
        {0.5, "1 second"},
        {1, "1 second"},
        {1.5, "2 seconds"},
        {60, "60 seconds"},
        {89, "89 seconds"},
        {89.4, "89 seconds"},
        {89.5, "2 minutes"},
        {90, "2 minutes"},
        {3'599, "60 minutes"},
        {5'369, "89 minutes"},
        {5'370, "2 hours"},
        {5'400, "2 hours"},
        {127'799, "35 hours"},
        {127'800, "2 days"},
        {863'999, "10 days"},
        {864'000, "2 weeks"},
        {47'001'599, "78 weeks"},
        {47'001'600, "2 years"},
        {3'153'600'000, "100 years"},
        {1e300, "18446744073709551615 years"},
        {-3, "0 seconds"},
        {std::numeric_limits<double>::quiet_NaN(), "0 seconds"},
    };
    for (const auto& [seconds, words] : cases) {
        EXPECT_EQ(duration_in_words(duration<double>(seconds)), words) << seconds;
    }
}

TEST(ProgressJson, WritesProgressInShortestRoundTripForm) {
    const std::pair<float, const char*> cases[] = {
        {0.0F, "0.0"}, {1.0F, "1.0"}, {0.5F, "0.5"}, {1.0F / 3.0F, "0.33333334"}, {1e-5F, "1e-05"},
    };
    for (const auto& [value, text] : cases) {
        // The fields are given in the order the JSON object lists them: progress, speed,
        // downloaded_size, total_size, remain_time.
        const std::string json = to_json({value, "a", "b", "c", "d"});
        // Doubled braces are fmt's escapes for the literal braces around the object.
        EXPECT_EQ(json, fmt::format(R"({{"progress":{},"speed":"a",)"
                                    R"("downloaded_size":"b","total_size":"c",)"
                                    R"("remain_time":"d"}})",
                                    text));
        EXPECT_EQ(nlohmann::json::parse(json)["progress"].get<float>(), value) << text;
    }
}

TEST(ProgressJson, EscapesTexts) {
    // A quote, a backslash, a newline and a control byte must each come back unchanged after
    // parsing the written JSON.
    const auto json = nlohmann::json::parse(to_json({0.5F, "a\"b", "c\\d", "e\nf", "\x01"}));
    EXPECT_EQ(json["speed"], "a\"b");
    EXPECT_EQ(json["downloaded_size"], "c\\d");
    EXPECT_EQ(json["total_size"], "e\nf");
    EXPECT_EQ(json["remain_time"], "\x01");
}

// With no length set, a fresh tracker reads as progress 1.0, zero sizes and speed, and no time
// left.
TEST(DownloadProgressReading, FreshTrackerReadsAsDone) {
    EXPECT_EQ(to_json(read_download_progress(ProgressTracker())),
              R"({"progress":1.0,"speed":"0 B/s","downloaded_size":"0 B",)"
              R"("total_size":"0 B","remain_time":"0 seconds"})");
}

// Ten seconds after the start, 1'536'000 of 3'072'000 steps are in. That gives progress 0.5 and a
// rate of 153'600/s = 150.00 KiB/s, with sizes in decimal units. The remaining 1'536'000 steps at
// that rate take 10 seconds.
TEST(DownloadProgressReading, HalfwayDownload) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.set_length(3'072'000);
    clock.advance(10);
    tracker.inc(1'536'000);
    const DownloadProgress p = read_download_progress(tracker);
    EXPECT_EQ(p.progress, 0.5F);
    EXPECT_EQ(p.speed, "150.00 KiB/s");
    EXPECT_EQ(p.downloaded_size, "1.54 MB");
    EXPECT_EQ(p.total_size, "3.07 MB");
    EXPECT_EQ(p.remain_time, "10 seconds");
}

// The speed is the rate cut to whole bytes per second before formatting. For example, 15'369 steps
// over 10 s is 1536.9/s, cut to 1536 = 1.50 KiB/s.
TEST(DownloadProgressReading, SpeedTruncatesTheRate) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {15'369, "1.50 KiB/s"},  // 1536.9 per second
        {10'239, "1023 B/s"},    // 1023.9 per second: rounding would read 1.00 KiB/s
    };
    for (const auto& [steps, speed] : cases) {
        ManualClock clock;
        ProgressTracker tracker(clock.clock());
        tracker.set_length(100'000);
        clock.advance(10);
        tracker.inc(steps);
        EXPECT_EQ(read_download_progress(tracker).speed, speed) << steps;
    }
}

// Progress is clamped to 0..1: it is 0 before any step, and 1.0 once the position passes the
// length, here 236 of 186.
TEST(DownloadProgressReading, EdgesOfTheFraction) {
    ProgressTracker tracker;
    tracker.set_length(186);
    EXPECT_EQ(read_download_progress(tracker).progress, 0.0F);
    tracker.inc(186);
    EXPECT_EQ(read_download_progress(tracker).downloaded_size, "186 B");  // entries, not bytes
    tracker.inc(50);
    EXPECT_EQ(read_download_progress(tracker).progress, 1.0F);
}

// At 1'000 steps/s after 10 s, 1'190'000 steps remain, which is 1'190 s or 19.8 minutes and reads
// 20. finish then moves the position to the length and leaves no time remaining.
TEST(DownloadProgressReading, FinishedReadsNoTimeLeft) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.set_length(1'200'000);
    feed(tracker, clock, 1'000, 10);
    EXPECT_EQ(read_download_progress(tracker).remain_time, "20 minutes");
    tracker.finish();
    const DownloadProgress p = read_download_progress(tracker);
    EXPECT_EQ(p.progress, 1.0F);
    EXPECT_EQ(p.downloaded_size, "1.20 MB");
    EXPECT_EQ(p.remain_time, "0 seconds");
}

// The estimate matches the true rate after one second and still after sixty more, so there is no
// warm-up bias. eta is the remaining 939'000 steps at 1'000/s.
TEST(RateEstimate, SteadyRateReadsFromTheFirstStepOn) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.set_length(1'000'000);
    feed(tracker, clock, 1'000, 1);
    EXPECT_NEAR(tracker.per_sec(), 1'000, 1e-6);
    feed(tracker, clock, 1'000, 60);
    EXPECT_NEAR(tracker.per_sec(), 1'000, 1e-6);
    EXPECT_NEAR(tracker.eta().count(), (1'000'000 - 61'000) / 1'000.0, 1e-6);
}

// After 600 s at 100/s and then 15 s at 1'000/s, the older steps weigh a tenth: 0.1·100 +
// 0.9·1'000 = 910.
TEST(RateEstimate, StepsFifteenSecondsOldWeighATenth) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    feed(tracker, clock, 100, 600);
    feed(tracker, clock, 1'000, 15);
    EXPECT_NEAR(tracker.per_sec(), 0.1 * 100 + 0.9 * 1'000, 1e-6);
}

// The estimate decays with time alone, not only when steps arrive. Fifteen idle seconds scale
// 1'000/s down to 100/s, and eta grows to 400'000 / 100 = 4'000 s.
TEST(RateEstimate, DecaysWhileNothingMoves) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.set_length(1'000'000);
    feed(tracker, clock, 1'000, 600);
    clock.advance(15);
    EXPECT_NEAR(tracker.per_sec(), 100, 1e-6);
    EXPECT_NEAR(tracker.eta().count(), (1'000'000 - 600'000) / 100.0, 1e-3);
}

// Two increments at one instant leave the rate at 0. Once 2 s pass, the 1'000 steps read as 500/s.
TEST(RateEstimate, StepsWithinOneInstantCountOnceTimeMoves) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.inc(500);
    tracker.inc(500);
    EXPECT_EQ(tracker.per_sec(), 0.0);
    clock.advance(2);
    EXPECT_NEAR(tracker.per_sec(), 500, 1e-6);
}

// restart_rate drops the 5'000'000 steps counted so far from the estimate but keeps them in the
// position. The rate then reflects only the 500 steps fed afterwards.
TEST(RateEstimate, RestartForgetsEarlierSteps) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.set_length(10'000'000);
    clock.advance(0.5);
    tracker.inc(5'000'000);  // found on disk, not fetched
    tracker.restart_rate();
    feed(tracker, clock, 100, 5);
    EXPECT_NEAR(tracker.per_sec(), 100, 1e-6);
    EXPECT_EQ(tracker.position(), 5'000'500U);
}

// Moving forward with set_position counts as steps: 2'000 over 4 s is 500/s. Moving backward sets
// the position and resets the rate to 0.
TEST(RateEstimate, SetPositionCountsForwardAndRestartsBackward) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    clock.advance(4);
    tracker.set_position(2'000);
    EXPECT_NEAR(tracker.per_sec(), 500, 1e-6);
    tracker.set_position(1'000);
    EXPECT_EQ(tracker.position(), 1'000U);
    EXPECT_EQ(tracker.per_sec(), 0.0);
}

// reset keeps the length but clears the position, the rate and the finished mark. So after 2 s at
// 1'000/s, eta is again 8'000 left / 1'000 = 8 s.
TEST(Tracker, ResetKeepsLengthAndClearsEverythingElse) {
    ManualClock clock;
    ProgressTracker tracker(clock.clock());
    tracker.set_length(10'000);
    feed(tracker, clock, 1'000, 5);
    tracker.finish();
    EXPECT_EQ(tracker.position(), 10'000U);
    EXPECT_EQ(tracker.eta().count(), 0.0);

    tracker.reset();
    EXPECT_EQ(tracker.length(), 10'000U);
    EXPECT_EQ(tracker.position(), 0U);
    EXPECT_EQ(tracker.per_sec(), 0.0);
    feed(tracker, clock, 1'000, 2);
    EXPECT_NEAR(tracker.eta().count(), 8.0, 1e-6);  // no longer finished
}

// Copies and assigned trackers share one state, so a change through any of them shows in all.
// finish through original moves every copy's position to the length.
TEST(Tracker, CopiesShareOneState) {
    ProgressTracker original;
    ProgressTracker copy = original;
    ProgressTracker assigned;
    assigned = copy;
    copy.set_length(50);
    assigned.inc(20);
    EXPECT_EQ(original.length(), 50U);
    EXPECT_EQ(original.position(), 20U);
    original.finish();
    EXPECT_EQ(assigned.position(), 50U);
}

// Eight threads each add 3 twenty thousand times, and the total must be exactly 480'000. Meanwhile
// a reader checks that progress stays within 0..1.
TEST(Tracker, ConcurrentAdvancesAllCount) {
    ProgressTracker tracker;
    tracker.set_length(1'000'000);
    constexpr int kThreads = 8;
    constexpr int kSteps = 20'000;
    std::vector<std::thread> workers;
    workers.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The captured copy shares the tracker's state, so these increments land in the tracker
        // checked at the end.
        workers.emplace_back([tracker]() mutable {
            for (int i = 0; i < kSteps; ++i) {
                tracker.inc(3);
            }
        });
    }
    std::thread reader([tracker] {
        for (int i = 0; i < 2'000; ++i) {
            const DownloadProgress p = read_download_progress(tracker);
            ASSERT_GE(p.progress, 0.0F);
            ASSERT_LE(p.progress, 1.0F);
        }
    });
    for (auto& worker : workers) {
        worker.join();
    }
    reader.join();
    EXPECT_EQ(tracker.position(), 3U * kThreads * kSteps);
}

}  // namespace
}  // namespace velmora
