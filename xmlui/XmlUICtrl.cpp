#include "xmlui/XmlUICtrl.h"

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
    const std::string& handlerAttribute = HandlerAttributeName(event);
    const std::string& submitListAttribute = SubmitListAttributeName(event);

    // A name once given survives: the caller may already have registered it.
    std::string name = GetAttribute(handlerAttribute.c_str());
    if (name.empty())
    {
        name = GetAttribute("id");
        name += '_';
        name += handlerAttribute;
    }
    SetAttribute(handlerAttribute.c_str(), name.c_str());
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
    for (XmlNode item = element.FirstChild("comboitem"); !item.IsNull(); item = item.NextSibling())
    {
        if (item.GetName() == "comboitem" && item.GetAttribute("selected") == "true")
        {
            return item.GetAttribute("label");
        }
    }
    return {};
}
