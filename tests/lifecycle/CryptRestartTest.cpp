// Encrypt and Decrypt take no lock and may be called at any time after creation: a host
// thread that protects texts while another restarts the module (Stop, wait, Start) gets
// answers from one data-protection object throughout, and a text protected before a
// restart can still be read after it.
#include "tests/support/ModuleFixture.h"
#include "tests/support/Watchdog.h"

#include <atomic>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

class CryptRestartTest : public ModuleFixture
{
};

TEST_F(CryptRestartTest, EncryptInALoopWhileTheModuleRestartsTwentyTimes)
{
    Watchdog watchdog(120s, "CryptRestartTest");
    ASSERT_EQ(Start(), PRESENTATION_OK);
    const std::string before = EncryptForHost("kept-across-restarts");
    ASSERT_FALSE(before.empty());

    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::atomic<int> failures{0};
    std::thread host(
        [&]
        {
            while (!done.load())
            {
                std::uint32_t size = 0;
                if (Module().Encrypt("Zq7-secret", 0, nullptr, &size) !=
                    PRESENTATION_BUFFER_TOO_SMALL)
                {
                    ++failures;
                    continue;
                }
                std::string hex(size, '\0');
                if (Module().Encrypt("Zq7-secret", 0, &hex[0], &size) != PRESENTATION_OK)
                    ++failures;
                ++calls;
            }
        });
    for (int round = 0; round < 20; ++round)
    {
        StopAndWait(PRESENTATION_STOP_KEEP_CONNECTION);
        ASSERT_EQ(Module().Start(), PRESENTATION_OK) << "round " << round;
    }
    done = true;
    host.join();

    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(failures.load(), 0) << "an Encrypt found no data protection during a restart";
    EXPECT_EQ(DecryptForHost(before), "kept-across-restarts");
}
} // namespace
