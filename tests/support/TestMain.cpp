// Test entry: every test process gets its own empty HOME, so no test reads or writes the real
// user folder (presets, the update-check record), and JUCE is initialised for the whole run.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/lumenfold-test-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    // No test reaches the real update server: tests that exercise the check set their own
    // loopback address; this value is not an address, so the check is skipped.
    setenv ("LUMENFOLD_UPDATE_BASE_URL", "none", 1);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
