// The reader of numbers stored as text in chunks and presets: the forms our writers use, and the
// forms the framework's reader mishandled.

#include "processor/NumberReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
using tarrow::NumberReader;

std::optional<double> readText (const std::string& text)
{
    return NumberReader::read (text.data(), text.size());
}

TEST (NumberReader, ReadsThePlainFormsOurWritersUse)
{
    const struct
    {
        std::string text;
        double value;
    } cases[] = {
        { "0", 0.0 },           { "-12.5", -12.5 },
        { "+3", 3.0 },          { "0.00009604308434063569", 0.00009604308434063569 },
        { "1e-05", 1e-05 },     { "2.5E+2", 250.0 },
        { ".5", 0.5 },          { "7.", 7.0 },
        { " 42 \t", 42.0 },     { "1.7976931348623157e308", 1.7976931348623157e308 },
        { "-65536", -65536.0 },
    };

    for (const auto& c : cases)
    {
        const auto value = readText (c.text);
        ASSERT_TRUE (value.has_value()) << c.text;
        EXPECT_EQ (*value, c.value) << c.text;
    }
}

TEST (NumberReader, RefusesOtherFormsAndNumbersBeyondADouble)
{
    const std::string refused[] = {
        "",
        " ",
        "-",
        ".",
        "e5",
        "1e",
        "1e+",
        "abc",
        "12abc",
        "1,5",
        "--1",
        "+-1",
        "0x10",
        "inf",
        "nan",
        "1 2",
        "1e9999999999",                // an exponent beyond an int: undefined behaviour in the framework's reader
        "1e4294967296",                // which read this as 1
        "1e999",                       // beyond a double
        "-1e309",                      //
        "1" + std::string (1100, '0'), // read as a finite number by the framework
        "0." + std::string (100, '1'), // longer than any number we write
    };

    for (const auto& text : refused)
        EXPECT_FALSE (readText (text).has_value()) << "\"" << text << "\"";

    EXPECT_FALSE (NumberReader::read (nullptr, 0).has_value());
}

} // namespace
