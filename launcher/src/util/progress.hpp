#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

// Length, position and rate of a long operation (a download counts bytes, an extraction
// counts entries). A shared handle: copies refer to the same state, and every operation
// locks that state, so any thread may advance or read it. A tracker moved from holds no state
// and may only be assigned to or destroyed.
class ProgressTracker {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressTracker();
    explicit ProgressTracker(Clock clock);

    std::uint64_t length() const;
    std::uint64_t position() const;
    void set_length(std::uint64_t length);
    // Moving forward counts as progress; moving back restarts the rate estimate.
    void set_position(std::uint64_t position);
    void inc(std::uint64_t delta);
    // Position 0, not finished, rate estimate and elapsed time restarted; the length stays.
    void reset();
    // Forgets the steps seen so far, e.g. bytes found on disk rather than fetched.
    void restart_rate();
    // Position set to the length; the remaining time is 0 until the next reset.
    void finish();

    // Steps per second, an average in which a step's weight falls to a tenth after 15 s.
    double per_sec() const;
    // (length - position) / rate; 0 when the rate is 0 or once finished.
    std::chrono::duration<double> eta() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// "1023 B", "1.00 KiB", "1.50 MiB": units of 1024, two decimals above bytes.
std::string binary_bytes(std::uint64_t value);
// "999 B", "1.00 kB", "12.35 MB": units of 1000, two decimals above bytes.
std::string decimal_bytes(std::uint64_t value);
// "0 seconds", "1 second", "89 seconds", "2 minutes", "2 hours": the nearest count of the
// largest fitting unit, at least 2 of any unit above seconds.
std::string duration_in_words(std::chrono::duration<double> duration);

// The snapshot that the front end polls during a download or an extraction.
struct DownloadProgress {
    float progress = 0.0F;
    std::string speed;
    std::string downloaded_size;
    std::string total_size;
    std::string remain_time;
};

// Takes the tracker's readings one by one (not under one lock, so they may mix two moments).
DownloadProgress read_download_progress(const ProgressTracker& tracker);
// Compact JSON with the keys in field order; progress in its shortest round-trip form.
std::string to_json(const DownloadProgress& progress);

}  // namespace velmora
