// The reference host's one reader of command-line options: both ways of giving a value,
// flags that refuse one, and the options every command that loads the plug-in shares.
#include "tools/quorlin-host/HostOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Read
{
    HostOptions options;
    std::vector<std::string> rest; // what ReadPluginOption left: "name" or "name=value"
    std::string problem;
};

// Reads every word as a command would: the plug-in's options first, "--flag" as a flag,
// "--value" with a value, anything else as an operand.
Read ReadAll(const std::vector<std::string>& words)
{
    Read out;
    COptionReader r(words);
    while (r.Next())
    {
        if (ReadPluginOption(r, out.options))
            continue;
        std::string value;
        if (r.Name() == "--flag")
            out.rest.push_back("--flag");
        else if (r.Name() == "--value" && r.Value(value))
            out.rest.push_back("--value=" + value);
        else if (!r.IsOption())
            out.rest.push_back(r.Word());
        else
            r.Unexpected();
    }
    out.problem = r.Problem();
    return out;
}

TEST(HostOptionsTest, ValuesComeAfterAnEqualsSignOrAsTheNextWord)
{
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--interface=c", "--library=lib.so", "--value=7"},
          std::vector<std::string>{"--interface", "c", "--library", "lib.so", "--value", "7"}})
    {
        const Read r = ReadAll(words);
        EXPECT_EQ(r.problem, "");
        EXPECT_EQ(r.options.interface, PluginInterface::C);
        EXPECT_EQ(r.options.library, "lib.so");
        EXPECT_EQ(r.rest, std::vector<std::string>{"--value=7"});
    }
}

TEST(HostOptionsTest, AValueIsTakenAsGivenEvenWhenItLooksLikeAnOption)
{
    const Read r = ReadAll({"--library", "--flag", "--value=a=b", "file", "--interface=cpp"});
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.options.library, "--flag");
    EXPECT_EQ(r.options.interface, PluginInterface::Cpp);
    EXPECT_EQ(r.rest, (std::vector<std::string>{"--value=a=b", "file"}));
}

TEST(HostOptionsTest, ProblemsNameTheWordAndStopTheReading)
{
    struct Case
    {
        std::vector<std::string> words;
        const char* problem;
    };
    const Case cases[] = {
        {{"--interface"}, "--interface needs a value"},
        {{"--value"}, "--value needs a value"},
        {{"--interface=java"}, "--interface is c or cpp"},
        {{"--interface", "java", "--flag"}, "--interface is c or cpp"},
        {{"--flag=1"}, "--flag takes no value"},
        {{"--flag=", "--bogus"}, "--flag takes no value"},
        {{"--bogus=1", "--flag=1"}, "unexpected argument \"--bogus=1\""},
        {{"file", "--other"}, "unexpected argument \"--other\""},
    };
    for (const Case& c : cases)
    {
        const Read r = ReadAll(c.words);
        EXPECT_EQ(r.problem, c.problem) << c.words[0];
        // Nothing after the first problem is read.
        EXPECT_LE(r.rest.size(), 1u) << c.words[0];
    }
}

TEST(HostOptionsTest, NoWordsReadNothing)
{
    const Read r = ReadAll({});
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.options.interface, PluginInterface::Cpp);
    EXPECT_EQ(r.options.library, "");
    EXPECT_TRUE(r.rest.empty());
}
} // namespace
