/*
 * Keeps a long operation's length, position and a decaying rate behind one mutex that every copy
 * of a tracker shares, and turns those readings into the texts the front end polls. Each advance
 * folds its steps into the rate at the clock's time; per_sec and eta fold in the time since then
 * when they read, so the reported rate sinks while nothing advances.
 */
#include "util/progress.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string_view>

namespace velmora {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;
using Seconds = std::chrono::duration<double>;

// A step's weight in the rate falls to a tenth over this many seconds.
constexpr double kTenthLifeSeconds = 15.0;

// Age 0 s gives 1, 15 s gives 0.1 and 30 s gives 0.01; the weight never reaches zero.
double weight_after(Seconds age) {
    return std::pow(0.1, age.count() / kTenthLifeSeconds);
}

// Exponentially weighted rate of recent steps. Steps that arrive with no time passed since
// the last fold wait in `pending`, so a burst of steps never divides by zero.
struct RateEstimate {
    TimePoint start;
    TimePoint last;
    double smoothed = 0.0;
    std::uint64_t pending = 0;

    static RateEstimate starting_at(TimePoint now) { return {now, now}; }

    // The estimate with the pending steps spread evenly over the time since the last fold.
    RateEstimate folded(TimePoint now) const {
        const Seconds gap = now - last;
        // A zero or backward gap folds nothing, and the pending steps wait for a call with time
        // passed.
        if (gap.count() <= 0) {
            return *this;
        }
        const double w = weight_after(gap);
        const double gap_rate = static_cast<double>(pending) / gap.count();
        // Example from a fresh estimate: 1500 pending over a 1.5 s gap gives w = 0.1^0.1 ≈ 0.794
        // and a gap rate of 1000, so smoothed ≈ 206; rate() divides by the covered 1 - 0.794 and
        // reports 1000 per second.
        return {start, now, w * smoothed + (1 - w) * gap_rate, 0};
    }

    // The weights cover only the time since `start`; dividing by their sum keeps a young
    // estimate from leaning towards zero.
    double rate(TimePoint now) const {
        const double covered = 1 - weight_after(now - start);
        return covered > 0 ? folded(now).smoothed / covered : 0.0;
    }
};

}  // namespace

struct ProgressTracker::State {
    explicit State(Clock c) : clock(std::move(c)), rate(RateEstimate::starting_at(clock())) {}

    void advance(std::uint64_t delta) {
        position += delta;
        rate.pending += delta;
        // Folding on every advance keeps steps from piling up in pending beyond a single clock
        // tick.
        rate = rate.folded(clock());
    }
    void restart_rate() { rate = RateEstimate::starting_at(clock()); }

    // Guards every field below; each public method holds it for its whole body, clock calls
    // included.
    mutable std::mutex mutex;
    Clock clock;
    std::uint64_t length = 0;
    std::uint64_t position = 0;
    bool finished = false;
    RateEstimate rate;
};

ProgressTracker::ProgressTracker() : ProgressTracker(Clock(&std::chrono::steady_clock::now)) {}

ProgressTracker::ProgressTracker(Clock clock) : state_(std::make_shared<State>(std::move(clock))) {}

std::uint64_t ProgressTracker::length() const {
    const std::lock_guard lock(state_->mutex);
    return state_->length;
}

std::uint64_t ProgressTracker::position() const {
    const std::lock_guard lock(state_->mutex);
    return state_->position;
}

void ProgressTracker::set_length(std::uint64_t length) {
    const std::lock_guard lock(state_->mutex);
    state_->length = length;
}

void ProgressTracker::set_position(std::uint64_t position) {
    const std::lock_guard lock(state_->mutex);
    if (position >= state_->position) {
        state_->advance(position - state_->position);
        return;
    }
    state_->position = position;
    // Moving back, e.g. from 500 to 200, drops the pending steps and starts a new estimate instead
    // of counting negative progress.
    state_->restart_rate();
}

void ProgressTracker::inc(std::uint64_t delta) {
    const std::lock_guard lock(state_->mutex);
    state_->advance(delta);
}

void ProgressTracker::reset() {
    const std::lock_guard lock(state_->mutex);
    state_->position = 0;
    state_->finished = false;
    state_->restart_rate();
}

void ProgressTracker::restart_rate() {
    const std::lock_guard lock(state_->mutex);
    state_->restart_rate();
}

void ProgressTracker::finish() {
    const std::lock_guard lock(state_->mutex);
    // The rate is left as it is; eta keeps reporting 0 through the finished flag even if the
    // length grows later.
    state_->position = state_->length;
    state_->finished = true;
}

double ProgressTracker::per_sec() const {
    const std::lock_guard lock(state_->mutex);
    return state_->rate.rate(state_->clock());
}

std::chrono::duration<double> ProgressTracker::eta() const {
    const std::lock_guard lock(state_->mutex);
    const double rate = state_->rate.rate(state_->clock());
    // !(rate > 0) also catches NaN; a position at or past the length gives 0 instead of an
    // unsigned difference that wraps.
    if (state_->finished || !(rate > 0) || state_->position >= state_->length) {
        return Seconds(0);
    }
    return Seconds(static_cast<double>(state_->length - state_->position) / rate);
}

namespace {

using Prefixes = std::array<std::string_view, 8>;
constexpr Prefixes kBinaryPrefixes{"Ki", "Mi", "Gi", "Ti", "Pi", "Ei", "Zi", "Yi"};
constexpr Prefixes kDecimalPrefixes{"k", "M", "G", "T", "P", "E", "Z", "Y"};

// Example: 1536 with base 1024 divides once to 1.5 and prints "1.50 KiB"; 999 with base 1000 stays
// "999 B" with no decimals.
std::string scaled_bytes(std::uint64_t value, double base, const Prefixes& prefixes) {
    auto scaled = static_cast<double>(value);
    if (scaled < base) {
        return fmt::format("{} B", value);
    }
    std::size_t divisions = 0;
    // The division count is capped at the number of prefixes, and it is at least 1 here because
    // value reached base.
    while (scaled >= base && divisions < prefixes.size()) {
        scaled /= base;
        ++divisions;
    }
    return fmt::format("{:.2f} {}B", scaled, prefixes[divisions - 1]);
}

// Truncation towards zero; NaN and negatives give 0, values past the range give the largest.
std::uint64_t saturating_u64(double value) {
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(value > 0)) {
        return 0;
    }
    if (value >= kTwoTo64) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

struct TimeUnit {
    std::string_view name;
    double seconds;
};

constexpr std::array<TimeUnit, 6> kTimeUnits{{
    {"year", 31'536'000},
    {"week", 604'800},
    {"day", 86'400},
    {"hour", 3'600},
    {"minute", 60},
    {"second", 1},
}};

// The first unit above seconds that d reaches by one and a half, with half of the next
// smaller unit as slack; seconds otherwise.
std::size_t time_unit_for(double seconds) {
    std::size_t i = 0;
    // Example: 89 s ends at seconds, because 89 + 0.5 < 90 holds at minutes; 90 s stays at minutes
    // and rounds 1.5 to "2 minutes".
    while (i + 1 < kTimeUnits.size() &&
           seconds + kTimeUnits[i + 1].seconds / 2 < 1.5 * kTimeUnits[i].seconds) {
        ++i;
    }
    return i;
}

std::string float_text(float value) {
    std::string text = fmt::format("{}", value);
    // fmt prints 1.0F as "1", so ".0" is added; "e" and "n" cover exponent forms, nan and inf,
    // which stay as printed.
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string json_string(const std::string& text) {
    return nlohmann::json(text).dump();
}

}  // namespace

std::string binary_bytes(std::uint64_t value) {
    return scaled_bytes(value, 1024, kBinaryPrefixes);
}

std::string decimal_bytes(std::uint64_t value) {
    return scaled_bytes(value, 1000, kDecimalPrefixes);
}

std::string duration_in_words(std::chrono::duration<double> duration) {
    // Negative and NaN durations read as 0 s.
    const double seconds = duration.count() > 0 ? duration.count() : 0.0;
    const std::size_t unit_index = time_unit_for(seconds);
    const TimeUnit& unit = kTimeUnits[unit_index];
    double count = std::round(seconds / unit.seconds);
    if (unit_index + 1 < kTimeUnits.size()) {
        // Near a unit's threshold the count can round down to 1, e.g. 5370 s is 1.49 hours; the
        // floor of 2 makes that "2 hours".
        count = std::max(count, 2.0);
    }
    const std::uint64_t whole = saturating_u64(count);
    return fmt::format("{} {}{}", whole, unit.name, whole == 1 ? "" : "s");
}

DownloadProgress read_download_progress(const ProgressTracker& tracker) {
    const std::uint64_t total = tracker.length();
    const std::uint64_t position = tracker.position();
    float fraction = 1.0F;
    if (total != 0) {
        // An unknown length (0) reads as complete, and the clamp holds a position past the length
        // at 1.
        fraction = position == 0 ? 0.0F : static_cast<float>(position) / static_cast<float>(total);
    }
    DownloadProgress progress;
    progress.progress = std::min(fraction, 1.0F);
    progress.speed = binary_bytes(saturating_u64(tracker.per_sec())) + "/s";
    progress.downloaded_size = decimal_bytes(tracker.position());
    progress.total_size = decimal_bytes(total);
    progress.remain_time = duration_in_words(tracker.eta());
    return progress;
}

std::string to_json(const DownloadProgress& progress) {
    // Doubled braces are literal braces in fmt; the string fields arrive already quoted by
    // json_string, and progress is a bare number.
    return fmt::format(
        R"({{"progress":{},"speed":{},"downloaded_size":{},"total_size":{},"remain_time":{}}})",
        float_text(progress.progress), json_string(progress.speed),
        json_string(progress.downloaded_size), json_string(progress.total_size),
        json_string(progress.remain_time));
}

}  // namespace velmora
