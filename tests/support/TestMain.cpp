// Test entry: every test process gets its own HOME, so no test reads or writes the real user
// folder (presets, the update-check record), and JUCE is initialised for the whole run.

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

    // No test process asks the real update server: a check made a moment ago is on record, so
    // the plug-in's once-a-day check waits. (The tests of the check itself remove the record and
    // give the processor a loopback server.)
    {
        const auto record = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Quarnell/Tarrow/update_check.json");
        auto* lastCheck = new juce::DynamicObject();
        lastCheck->setProperty ("lastCheck", juce::Time::getCurrentTime().toISO8601 (true));
        if (! record.getParentDirectory().createDirectory()
            || ! record.replaceWithText (juce::JSON::toString (juce::var (lastCheck))))
            return 1;
    }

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
