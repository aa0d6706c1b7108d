/*
 * Locates, names, reads and writes preset files, and builds the texts of messages about them in
 * English or Japanese. Reading caps the file size before loading, skips a UTF-8 byte order mark
 * and passes the bytes to StateChunk::parseUtf8, the same parser host chunks go through. Writing
 * uses the framework's XML writer.
 */
#include "processor/PresetFiles.h"

#include "processor/StateChunk.h"

namespace tarrow
{
namespace
{
// Decodes a literal as UTF-8 so that the Japanese texts keep their characters.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

juce::File PresetFiles::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quarnell")
        .getChildFile ("Tarrow")
        .getChildFile ("Presets");
}

juce::File PresetFiles::getUserDefaultFile()
{
    return getPresetFolder().getChildFile (userDefaultFileName);
}

juce::String PresetFiles::trimPresetName (juce::String name)
{
    // Strips one character at a time: "Mix. ." becomes "Mix", and " ." becomes empty.
    while (name.isNotEmpty() && (name.endsWithChar (' ') || name.endsWithChar ('.')))
        name = name.dropLastCharacters (1);
    return name;
}

juce::File PresetFiles::saveTargetFor (const juce::File& chosen)
{
    // Only a trwp extension is dropped: "Bass.trwp" gives "Bass.trwp" again, "Bass.wav" gives
    // "Bass.wav.trwp", and "...trwp" trims to an empty name.
    const auto base = chosen.hasFileExtension (extension) ? chosen.getFileNameWithoutExtension() : chosen.getFileName();
    const auto name = trimPresetName (base);
    if (name.isEmpty())
        return {};
    return chosen.getParentDirectory().getChildFile (name + "." + extension);
}

std::unique_ptr<juce::XmlElement> PresetFiles::read (const juce::File& file)
{
    // The size is checked before loading, so an oversized file is never read into memory.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) StateChunk::maxDocumentBytes)
        return {};
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};

    auto* text = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    // A leading byte order mark is skipped so that the parser sees the document from its first
    // character.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }
    return StateChunk::parseUtf8 (text, size);
}

bool PresetFiles::write (const juce::XmlElement& xml, const juce::File& file)
{
    return xml.writeTo (file);
}

juce::String PresetFiles::messageTitle()
{
    return "Tarrow Lumenfold";
}

juce::String PresetFiles::saveFailedMessage (const juce::File& file, bool japanese)
{
    if (japanese)
        return utf8 ("プリセットを保存できませんでした。") + "\n\n" + file.getFullPathName() + "\n\n"
               + utf8 ("フォルダに書き込めるか、ウイルス対策ソフトやクラウド同期がファイルをロックしていないか確認してください。");

    return "Could not save the preset.\n\n" + file.getFullPathName()
           + "\n\nMake sure the folder is writable and that no other application (antivirus, cloud sync) is locking the file.";
}

juce::String PresetFiles::unusableNameMessage (bool japanese)
{
    if (japanese)
        return utf8 ("その名前ではプリセットを保存できません。") + "\n\n"
               + utf8 ("末尾の空白とピリオドは取り除かれるため、名前が空になります。");

    return "That name cannot be used for a preset.\n\nTrailing spaces and periods are removed, which leaves the name empty.";
}

juce::String PresetFiles::replaceQuestion (const juce::File& file, bool japanese)
{
    if (japanese)
        return utf8 ("プリセット「") + file.getFileNameWithoutExtension() + utf8 ("」は既に存在します。") + "\n\n"
               + file.getFullPathName() + "\n\n" + utf8 ("上書きしますか？");

    return "A preset named \"" + file.getFileNameWithoutExtension() + "\" already exists.\n\n" + file.getFullPathName()
           + "\n\nDo you want to replace it?";
}

} // namespace tarrow
