// The reader of the host's command-line options; see HostOptions.h.
#include "tools/quorlin-host/HostOptions.h"

#include <utility>

// Walks the command line word by word: Next moves to a word and splits off an inline value, and
// Value fetches the value from there or from the following word. The first problem is kept and
// ends the walk, so a caller loops on Next and checks for a problem afterwards.
COptionReader::COptionReader(std::vector<std::string> words) : m_words(std::move(words)) {}

bool COptionReader::Next()
{
    // This must run before the state is overwritten, since it judges the previous word: an inline
    // value nobody read is refused here.
    if (!m_problem.empty() || !RefuseUnreadValue())
        return false;
    m_hasInlineValue = false;
    if (m_next >= m_words.size())
        return false;
    m_current = m_next++;
    const std::string& word = m_words[m_current];
    const std::size_t eq = word.find('=');
    // Only the first equals sign splits, so "--library=a=b" yields the value "a=b".
    m_hasInlineValue = IsOption() && eq != std::string::npos;
    m_valueRead = false;
    m_name = m_hasInlineValue ? word.substr(0, eq) : word;
    m_inlineValue = m_hasInlineValue ? word.substr(eq + 1) : std::string();
    return true;
}

bool COptionReader::IsOption() const
{
    return m_words[m_current].compare(0, 2, "--") == 0;
}

bool COptionReader::Value(std::string& value)
{
    if (m_hasInlineValue)
    {
        m_valueRead = true;
        value = m_inlineValue;
        return true;
    }
    if (m_next >= m_words.size())
        return Fail(m_name + " needs a value");
    // The following word is consumed whatever it looks like, even if it starts with "--".
    value = m_words[m_next++];
    return true;
}

bool COptionReader::Fail(const std::string& problem)
{
    if (m_problem.empty())
        m_problem = problem;
    return false;
}

bool COptionReader::Unexpected()
{
    return Fail("unexpected argument \"" + Word() + "\"");
}

bool COptionReader::RefuseUnreadValue()
{
    if (m_hasInlineValue && !m_valueRead)
        return Fail(m_name + " takes no value");
    return true;
}

// True means the option was recognised, not that its value was good; a bad value shows up as the
// reader's problem.
bool ReadPluginOption(COptionReader& reader, HostOptions& options)
{
    std::string value;
    if (reader.Name() == "--interface")
    {
        if (!reader.Value(value))
            return true;
        if (value == "cpp")
            options.interface = PluginInterface::Cpp;
        else if (value == "c")
            options.interface = PluginInterface::C;
        else
            reader.Fail("--interface is c or cpp");
        return true;
    }
    if (reader.Name() == "--library")
    {
        if (reader.Value(value))
            options.library = value;
        return true;
    }
    return false;
}
