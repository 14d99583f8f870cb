/*
 * Stores handler names with their control kinds in ordered maps, one for the top level and one for
 * each popup id, and answers lookups from them. The three Add overloads meet in the string_view
 * one, which picks the map and lets Put write the entry. RemoveParent drops a popup's whole map at
 * once, so its names need no removal one by one.
 */
#include "vpn/Quorlin/ControlRegistry.h"

#include <string_view>

namespace
{
void Put(std::map<std::string, ControlKind, std::less<>>& names, std::string_view name,
         ControlKind kind)
{
    // Found first: a notice sent again registers the same names again.
    const auto found = names.find(name);
    if (found != names.end())
    {
        found->second = kind;
        return;
    }
    names.emplace(std::string(name), kind);
}
} // namespace

void ControlRegistry::Add(const char* handlerName, ControlKind kind, const char* parent)
{
    if (handlerName == nullptr)
    {
        return;
    }
    Add(std::string_view(handlerName), kind, parent);
}

// Going through c_str() ends the name at its first NUL, as in Lookup, which takes a C string too.
void ControlRegistry::Add(const std::string& handlerName, ControlKind kind, const char* parent)
{
    Add(handlerName.c_str(), kind, parent);
}

void ControlRegistry::Add(std::string_view handlerName, ControlKind kind, const char* parent)
{
    if (parent == nullptr)
    {
        Put(m_topLevel, handlerName, kind);
        return;
    }
    auto group = m_byParent.find(std::string_view(parent));
    if (group == m_byParent.end())
    {
        group = m_byParent.emplace(std::string(parent), Names()).first;
    }
    Put(group->second, handlerName, kind);
}

void ControlRegistry::RemoveParent(const char* parent)
{
    if (parent == nullptr)
    {
        return;
    }
    const auto found = m_byParent.find(std::string_view(parent));
    if (found != m_byParent.end())
    {
        m_byParent.erase(found);
    }
}

ControlKind ControlRegistry::Lookup(const char* handlerName) const
{
    if (handlerName == nullptr)
    {
        return ControlKind::UnknownControl;
    }
    const std::string_view name(handlerName);
    if (const auto top = m_topLevel.find(name); top != m_topLevel.end())
    {
        return top->second;
    }
    // Parents in ascending order of id: the first popup that knows the name decides.
    for (const auto& [parent, names] : m_byParent)
    {
        // With the same name under popups "10" and "9", "10" sorts first and its kind is returned.
        if (const auto hit = names.find(name); hit != names.end())
        {
            return hit->second;
        }
    }
    return ControlKind::UnknownControl;
}

void ControlRegistry::Clear()
{
    m_topLevel.clear();
    m_byParent.clear();
}
