#include "vpn/Quorlin/ControlRegistry.h"

#include <string_view>

void ControlRegistry::Add(const char* handlerName, ControlKind kind, const char* parent)
{
    if (handlerName == nullptr)
    {
        return;
    }
    if (parent == nullptr)
    {
        m_topLevel.insert_or_assign(std::string(handlerName), kind);
        return;
    }
    m_byParent.try_emplace(std::string(parent))
        .first->second.insert_or_assign(std::string(handlerName), kind);
}

void ControlRegistry::Add(const std::string& handlerName, ControlKind kind, const char* parent)
{
    Add(handlerName.c_str(), kind, parent);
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
