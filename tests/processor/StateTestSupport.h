/*
 * Helpers shared by the state and preset tests: they read every parameter's plain value, take the
 * processor's chunk and parse it back with StateChunk, build a chunk from XML text, and restore a
 * chunk into a processor. FakeDialogs replaces the processor's presetDialogs callbacks, so file
 * choices and replace questions wait in queues until a test answers them. StateTest's save and
 * load helpers open a dialog, pop the choice it queued and answer it. StateTest also wipes the
 * preset folder and remembered UI settings before and after each test.
 */
#pragma once

#include "processor/LumenfoldProcessor.h"
#include "processor/PresetFiles.h"
#include "processor/RememberedUiSettings.h"
#include "processor/StateChunk.h"
#include "support/CraftedDocuments.h"
#include "support/ParameterValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarrow::test
{

/** Every parameter's plain value, in host order. */
inline std::vector<float> allValues (LumenfoldProcessor& processor)
{
    std::vector<float> values;
    // The cast to a reference throws std::bad_cast for a parameter that is not ranged, so every
    // parameter must be a RangedAudioParameter.
    for (auto* p : processor.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter&> (*p).convertFrom0to1 (p->getValue()));
    return values;
}

inline juce::MemoryBlock chunkOf (LumenfoldProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> xmlOf (LumenfoldProcessor& processor)
{
    const auto block = chunkOf (processor);
    // The state goes through getStateInformation and back through StateChunk::read, so a test sees
    // the document as that reader parses it.
    return StateChunk::read (block.getData(), (int) block.getSize());
}

inline juce::MemoryBlock chunkFromText (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // Text that does not parse gives an empty block rather than a failure.
    if (auto xml = juce::parseXML (xmlText))
        StateChunk::write (*xml, block);
    return block;
}

inline void restore (LumenfoldProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** Value of a PARAM child of a parameter tree element. */
inline double paramIn (const juce::XmlElement& tree, const juce::String& id)
{
    for (auto* child : tree.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child->getDoubleAttribute ("value");
    // A missing id records a non-fatal failure and returns 0.0, so the test goes on and reports
    // every other mismatch too.
    ADD_FAILURE() << "no PARAM " << id;
    return 0.0;
}

/** Answers the preset dialogs from a test: file choices and the replace question are queued and
    answered by the test, warnings are collected. */
struct FakeDialogs
{
    struct Choice
    {
        PresetDialogs::FileRequest request;
        std::function<void (const juce::File&)> answer;
    };

    std::vector<Choice> choices;
    juce::StringArray warnings;
    std::vector<std::function<void (bool)>> questions;
    juce::StringArray questionTexts;

    void install (LumenfoldProcessor& processor)
    {
        // Each request is only queued with its continuation, so the processor's code after the
        // dialog runs only when a test calls answer.
        processor.presetDialogs.chooseFile = [this] (const PresetDialogs::FileRequest& r, std::function<void (const juce::File&)> a)
        { choices.push_back ({ r, std::move (a) }); };
        processor.presetDialogs.showWarning = [this] (const juce::String& title, const juce::String& message)
        { warnings.add (title + "|" + message); };
        processor.presetDialogs.askToReplace = [this] (const juce::String&, const juce::String& message, std::function<void (bool)> a)
        {
            questionTexts.add (message);
            questions.push_back (std::move (a));
        };
    }
};

/** Every test starts without presets and without remembered editor settings, and leaves none. */
class StateTest : public ::testing::Test
{
protected:
    static void clean()
    {
        PresetFiles::getPresetFolder().deleteRecursively();
        RememberedUiSettings::get().forget();
    }

    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    /** Saves a preset through the save dialog, answering it with the given file. */
    static void saveThroughDialog (LumenfoldProcessor& processor, FakeDialogs& dialogs, const juce::File& chosen)
    {
        processor.showSavePresetDialog();
        // An ASSERT in a void helper returns only from the helper, so the calling test keeps
        // running after it fails.
        ASSERT_FALSE (dialogs.choices.empty());
        // The newest choice is the one that showSavePresetDialog has just queued.
        auto choice = dialogs.choices.back();
        dialogs.choices.pop_back();
        EXPECT_TRUE (choice.request.forSaving);
        choice.answer (chosen);
    }

    static void loadThroughDialog (LumenfoldProcessor& processor, FakeDialogs& dialogs, const juce::File& chosen)
    {
        processor.showLoadPresetDialog();
        ASSERT_FALSE (dialogs.choices.empty());
        auto choice = dialogs.choices.back();
        dialogs.choices.pop_back();
        EXPECT_FALSE (choice.request.forSaving);
        choice.answer (chosen);
    }
};

} // namespace tarrow::test
