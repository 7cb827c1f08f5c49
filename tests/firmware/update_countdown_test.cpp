// The dumper needs its time to come back up in its bootloader; the countdown must really wait.
#include "simulated_dumper.h"
#include "update_run_recorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class UpdateCountdown : public SimulatedDumperTest {};

TEST_F(UpdateCountdown, EachLineComesAtLeastASecondAfterTheOneBefore) {
    plug_in();
    UpdateRunRecorder recorder(true);
    recorder.run();

    std::vector<RecordedEmission> countdown;
    // Keeps only lines that begin with "log System reboot". rfind at position 0 is a prefix test.
    for (const RecordedEmission &emission : recorder.emissions())
        if (emission.text.rfind("log System reboot", 0) == 0)
            countdown.push_back(emission);
    ASSERT_EQ(countdown.size(), 6u);
    EXPECT_EQ(countdown[0].text, "log System reboot, please wait 5 s....");
    const char *const seconds[] = {"4s", "3s", "2s", "1s", "0s"};
    for (std::size_t i = 1; i < countdown.size(); ++i) {
        EXPECT_EQ(countdown[i].text, std::string("log System reboot....") + seconds[i - 1]);
        // Consecutive countdown lines must be at least 1000 ms apart, so each "Ns" line marks a
        // real second of waiting.
        EXPECT_GE(countdown[i].when - countdown[i - 1].when, std::chrono::milliseconds(1000))
            << countdown[i].text;
    }
    EXPECT_EQ(recorder.emissions().back().text, "error 1");
}

} // namespace
