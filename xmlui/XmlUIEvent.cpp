#include "xmlui/XmlUIEvent.h"

#include "xmlui/RapidXmlConfig.h"

#include <algorithm>
#include <cstring>

namespace
{
bool HoldsNul(const rapidxml::xml_attribute<char>* attribute)
{
    return attribute->value_size() > 0 &&
           std::memchr(attribute->value(), '\0', attribute->value_size()) != nullptr;
}

bool IsIdName(const rapidxml::xml_attribute<char>* attribute)
{
    return attribute->name_size() == 2 && attribute->name()[0] == 'i' &&
           attribute->name()[1] == 'd';
}

// What the index needs of one element, read in one pass over its attributes: its first "id"
// and, when `mayHoldNul`, whether a value holds a NUL. A character reference to NUL would cut
// a handler name or a value short wherever it is passed on as a C string
// ("x_OnPress&#0;anything" read as "x_OnPress"), so such an event is refused.
struct ElementLook
{
    std::string_view id;
    bool holdsNul = false;
};

ElementLook Look(const rapidxml::xml_node<char>* element, bool mayHoldNul)
{
    ElementLook look;
    bool idSeen = false;
    for (const rapidxml::xml_attribute<char>* attribute = element->first_attribute();
         attribute != nullptr; attribute = attribute->next_attribute())
    {
        if (!idSeen && IsIdName(attribute))
        {
            look.id = std::string_view(attribute->value(), attribute->value_size());
            idSeen = true;
            if (!mayHoldNul)
            {
                break;
            }
        }
        look.holdsNul = look.holdsNul || (mayHoldNul && HoldsNul(attribute));
    }
    return look;
}

std::string_view IdOf(const rapidxml::xml_node<char>* element)
{
    return Look(element, false).id;
}
} // namespace

XmlUIEvent::XmlUIEvent(const char* text)
{
    Parse(text);
}

XmlUIEvent::~XmlUIEvent() = default;

bool XmlUIEvent::Parse(const char* text)
{
    m_valid = false;
    // The index lives in the pool of the content that the parse replaces.
    m_index = nullptr;
    m_indexSize = 0;
    m_root = XmlNode();
    m_eventId = std::string_view();
    if (text == nullptr)
    {
        return false;
    }
    const std::size_t length = std::strlen(text);
    // A NUL can come only from a character reference, so a text without '&' needs no look.
    const bool mayHoldNul = std::memchr(text, '&', length) != nullptr;
    if (!ParseMeasured(text, length))
    {
        return false;
    }
    const XmlNode root = FirstNode("wdguiEvent");
    if (root.IsNull())
    {
        return false;
    }
    const std::string_view eventId = IdOf(root.Raw());
    if (eventId.empty() || !Index(root.Raw(), mayHoldNul))
    {
        return false;
    }
    m_root = root;
    m_eventId = eventId;
    m_valid = true;
    return true;
}

bool XmlUIEvent::Index(rapidxml::xml_node<char>* root, bool mayHoldNul)
{
    std::size_t count = 0;
    bool holdsNul = false;
    xmlui_detail::ForEachElement(
        root,
        [&](rapidxml::xml_node<char>* element)
        {
            const ElementLook look = Look(element, mayHoldNul);
            holdsNul = holdsNul || look.holdsNul;
            if (look.id.empty())
            {
                return;
            }
            if (count < SearchedIndexSize)
            {
                m_small[count] = IndexEntry{look.id.data(), look.id.size(), element, count};
            }
            ++count;
        });
    if (holdsNul)
    {
        return false;
    }
    if (count <= SearchedIndexSize)
    {
        m_index = m_small;
        m_indexSize = count;
        return true;
    }
    auto* index = static_cast<IndexEntry*>(AllocateFromPool(count * sizeof(IndexEntry)));
    m_indexSize = FillIndex(root, index);
    m_index = index;
    SortIndex(index, m_indexSize);
    return true;
}

std::size_t XmlUIEvent::FillIndex(rapidxml::xml_node<char>* root, IndexEntry* index)
{
    std::size_t size = 0;
    xmlui_detail::ForEachElement(
        root,
        [&](rapidxml::xml_node<char>* element)
        {
            const std::string_view id = IdOf(element);
            if (!id.empty())
            {
                index[size] = IndexEntry{id.data(), id.size(), element, size};
                ++size;
            }
        });
    return size;
}

void XmlUIEvent::SortIndex(IndexEntry* index, std::size_t size)
{
    std::sort(
        index, index + size,
        [](const IndexEntry& a, const IndexEntry& b)
        {
            const int order =
                std::string_view(a.id, a.idLength).compare(std::string_view(b.id, b.idLength));
            return order != 0 ? order < 0 : a.order < b.order;
        });
}

const XmlUIEvent::IndexEntry* XmlUIEvent::Find(std::string_view id) const
{
    if (m_indexSize <= SearchedIndexSize)
    {
        // From the end: of two equal ids the later in document order is met first.
        for (std::size_t i = m_indexSize; i > 0; --i)
        {
            const IndexEntry& entry = m_index[i - 1];
            if (entry.idLength == id.size() && std::memcmp(entry.id, id.data(), id.size()) == 0)
            {
                return &entry;
            }
        }
        return nullptr;
    }
    // Sorted by id, then document order: the last entry of the id's run is the later one.
    const IndexEntry* const begin = m_index;
    const IndexEntry* const end = begin + m_indexSize;
    const IndexEntry* const after =
        std::upper_bound(begin, end, id,
                         [](std::string_view key, const IndexEntry& entry)
                         { return key < std::string_view(entry.id, entry.idLength); });
    if (after == begin)
    {
        return nullptr;
    }
    const IndexEntry* const last = after - 1;
    return std::string_view(last->id, last->idLength) == id ? last : nullptr;
}

std::string_view XmlUIEvent::GetId() const
{
    return m_valid ? m_eventId : std::string_view("");
}

XmlUICtrl XmlUIEvent::GetControl(const char* id) const
{
    if (!m_valid || id == nullptr)
    {
        return {};
    }
    const IndexEntry* const entry = Find(std::string_view(id));
    if (entry == nullptr)
    {
        return {};
    }
    rapidxml::xml_node<char>* const element = entry->element;
    return XmlUICtrl(XmlNode(element, const_cast<XmlUIEvent*>(this)),
                     ControlTypeOfName(element->name(), element->name_size()));
}

XmlNode XmlUIEvent::Root() const
{
    return m_valid ? m_root : XmlNode();
}
