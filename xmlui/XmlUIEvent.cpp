#include "xmlui/XmlUIEvent.h"

#include "xmlui/RapidXmlConfig.h"

XmlUIEvent::XmlUIEvent(const char* text) : m_controlsById(ControlIndex::allocator_type(*this))
{
    Parse(text);
}

XmlUIEvent::~XmlUIEvent() = default;

bool XmlUIEvent::Parse(const char* text)
{
    m_valid = false;
    // The index lives in the pool of the content that the parse replaces.
    m_controlsById.clear();
    m_root = XmlNode();
    m_eventId.clear();
    if (!XmlDoc::Parse(text))
    {
        return false;
    }
    const XmlNode root = FirstNode("wdguiEvent");
    if (root.IsNull())
    {
        return false;
    }
    std::string eventId = root.GetAttribute("id");
    if (eventId.empty())
    {
        return false;
    }
    xmlui_detail::ForEachElement(
        root.Raw(),
        [this](rapidxml::xml_node<char>* element)
        {
            const rapidxml::xml_attribute<char>* id = element->first_attribute("id", 2);
            if (id != nullptr && id->value_size() > 0)
            {
                m_controlsById.insert_or_assign(std::string_view(id->value(), id->value_size()),
                                                XmlUICtrl(XmlNode(element, this)));
            }
        });
    m_root = root;
    m_eventId = std::move(eventId);
    m_valid = true;
    return true;
}

std::string XmlUIEvent::GetId() const
{
    return m_valid ? m_eventId : std::string();
}

XmlUICtrl XmlUIEvent::GetControl(const char* id) const
{
    if (!m_valid || id == nullptr)
    {
        return {};
    }
    const auto found = m_controlsById.find(std::string_view(id));
    return found != m_controlsById.end() ? found->second : XmlUICtrl();
}

XmlNode XmlUIEvent::Root() const
{
    return m_valid ? m_root : XmlNode();
}
