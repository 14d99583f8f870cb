// What every command of the reference host that loads the plug-in is told (HostOptions), and
// the one reader of the command line's options for all of its commands (demo, run, serve),
// so that each takes its options in the same grammar:
//
// - a word that starts with "--" is an option; any other word is an operand;
// - an option that takes a value has it after '=' in the same word ("--interface=c") or as
//   the next word ("--interface c");
// - an option that takes none refuses a value written after '=' ("--fast=1").
//
// Ownership and lifetime: values; the reader copies the words it is given.
// Threads: [host thread; no lock] every declaration here.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "tools/quorlin-host/PluginLoader.h"

#include <cstddef>
#include <string>
#include <vector>

struct HostOptions
{
    PluginInterface interface = PluginInterface::Cpp;
    std::string library; // "" for the plug-in beside the executable
    bool showSecrets = false;
};

class COptionReader
{
public:
    explicit COptionReader(std::vector<std::string> words);

    // Moves to the next word. False after the last one, and from the first problem on (an
    // option that takes no value but was given one is a problem found here).
    bool Next();

    // The current word as it was given; the current word is the one the last Next() that
    // returned true moved to.
    const std::string& Word() const { return m_words[m_current]; }
    // The current option's name ("--port" of "--port=80"); for an operand, the whole word.
    const std::string& Name() const { return m_name; }
    bool IsOption() const;

    // The current option's value: after '=', else the next word, which it consumes. False
    // (and the problem "<name> needs a value") when there is none.
    bool Value(std::string& value);

    // Records `problem` unless an earlier one stands; false, for `return r.Fail(...)`.
    bool Fail(const std::string& problem);
    // Fails with "unexpected argument "<word>"".
    bool Unexpected();
    // The first problem; "" while there is none.
    const std::string& Problem() const { return m_problem; }

private:
    // The inline value of the word just left was never asked for: the option takes none.
    bool RefuseUnreadValue();

    std::vector<std::string> m_words;
    std::size_t m_next = 0;    // the word that Next() or Value() reads next
    std::size_t m_current = 0; // the current word
    std::string m_name;
    std::string m_inlineValue;
    bool m_hasInlineValue = false;
    bool m_valueRead = false;
    std::string m_problem;
};

// Reads --interface (c or cpp) and --library, which every command that loads the plug-in
// takes. True when the current word is one of them: read into `options`, or with the
// problem recorded in `reader` when its value is missing or wrong.
bool ReadPluginOption(COptionReader& reader, HostOptions& options);
