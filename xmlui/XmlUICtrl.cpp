/*
 * Keeps a control's type in step with its element's name, and writes the attributes through which
 * an element names its event handler. SetHandler is a copying front for AttachHandler, which keeps
 * or builds the name inside the document and then replaces the submit list. GetSelectedValue reads
 * a combobox, falling back from the element's own value to its items.
 */
#include "xmlui/XmlUICtrl.h"

#include "xmlui/RapidXmlConfig.h"

#include <cstring>

namespace
{
ControlType TypeOf(const XmlNode& element)
{
    if (element.IsNull())
    {
        return ControlType::NoControl;
    }
    const std::string name = element.GetName();
    return ControlTypeOfName(name.data(), name.size());
}
} // namespace

XmlUICtrl::XmlUICtrl(const XmlNode& element) : XmlNode(element), m_type(TypeOf(element)) {}

// Takes the type as given. XmlUIEvent::GetControl derives it from the raw element name, which
// spares the string that TypeOf makes.
XmlUICtrl::XmlUICtrl(const XmlNode& element, ControlType type) : XmlNode(element), m_type(type) {}

XmlUICtrl& XmlUICtrl::operator=(const XmlNode& element)
{
    XmlNode::operator=(element);
    m_type = TypeOf(element);
    return *this;
}

XmlNode XmlNode::SetId(const char* id) const
{
    return SetAttribute("id", id);
}

std::string XmlNode::GetHandler(ControlEvent event) const
{
    return GetAttribute(HandlerAttributeName(event).c_str());
}

std::string XmlNode::SetHandler(ControlEvent event, const char* submitIds) const
{
    if (IsNull())
    {
        // A null handle still gets a name here, "_OnPress" for OnPress, while AttachHandler gives
        // an empty view for it.
        return "_" + HandlerAttributeName(event);
    }
    return std::string(AttachHandler(event, submitIds));
}

std::string_view XmlNode::AttachHandler(ControlEvent event, const char* submitIds) const
{
    if (IsNull())
    {
        return {};
    }
    const std::string& handlerAttribute = HandlerAttributeName(event);
    const std::string& submitListAttribute = SubmitListAttributeName(event);

    // A name once given survives: the caller may already have registered it.
    const rapidxml::xml_attribute<char>* handler =
        m_node->first_attribute(handlerAttribute.c_str(), handlerAttribute.size());
    std::string_view name;
    if (handler != nullptr && handler->value_size() > 0)
    {
        name = std::string_view(handler->value(), handler->value_size());
    }
    else
    {
        // Made in the document's pool: the id, "_" and the attribute name.
        const rapidxml::xml_attribute<char>* id = m_node->first_attribute("id", 2);
        const std::size_t idLength = id != nullptr ? id->value_size() : 0;
        // For the id "ok" and OnPress this is 2 + 1 + 7 = 10, giving "ok_OnPress" with the
        // terminator at index 10.
        const std::size_t length = idLength + 1 + handlerAttribute.size();
        char* made = m_doc->AllocateString(length);
        // Without an "id" attribute `id` is null and must not be read; the name is then
        // "_OnPress".
        if (idLength > 0)
        {
            std::memcpy(made, id->value(), idLength);
        }
        made[idLength] = '_';
        std::memcpy(made + idLength + 1, handlerAttribute.data(), handlerAttribute.size());
        made[length] = '\0';
        SetPooledValue(handlerAttribute, made, length);
        name = std::string_view(made, length);
    }
    // Runs for a kept name too, so the latest call decides the list: null drops an earlier one,
    // while "" still sets the attribute.
    if (submitIds != nullptr)
    {
        SetAttribute(submitListAttribute.c_str(), submitIds);
    }
    else
    {
        RemoveAttribute(submitListAttribute.c_str());
    }
    return name;
}

std::string GetSelectedValue(const XmlNode& element)
{
    if (element.IsNull() || element.GetName() != "combobox")
    {
        return {};
    }
    std::string value = element.GetAttribute("value");
    if (!value.empty())
    {
        return value;
    }
    // NextSibling is called without a name, so the loop checks each sibling's name again.
    for (XmlNode item = element.FirstChild("comboitem"); !item.IsNull(); item = item.NextSibling())
    {
        if (item.GetName() == "comboitem" && item.GetAttribute("selected") == "true")
        {
            return item.GetAttribute("label");
        }
    }
    return {};
}
