/*
 * Shifts the system wall clock to a 1601 epoch, and takes processor time from the platform layer.
 */
#include "tovikTime.h"

#include "tovikPlatform.h"

#include <chrono>
#include <cstdint>

double getTimeSeconds()
{
    // Seconds between 1601-01-01 and the Unix epoch 1970-01-01.
    constexpr std::uint64_t kEpochOffsetSeconds = 11644473600ULL;
    const auto sinceUnix = std::chrono::system_clock::now().time_since_epoch();
    // Cuts to whole 100 ns ticks in integers: one second after 1970 gives 10000000 +
    // 116444736000000000.
    const std::uint64_t ticks100ns
        = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceUnix).count() / 100)
        + kEpochOffsetSeconds * 10000000ULL;
    return static_cast<double>(ticks100ns) / 10000000.0;
}

double getProcessorSeconds()
{
    return tovikPlatform::processorSeconds();
}
