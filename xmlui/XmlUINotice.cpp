#include "xmlui/XmlUINotice.h"

#include "xmlui/RapidXmlConfig.h"

#include <cstring>
#include <ctime>
#include <cwchar>
#include <mutex>

namespace
{
constexpr const char* kModuleName = "com.tovrin.wendral.presentation.vpn";

// std::localtime hands out one shared buffer on some C libraries; the copy is taken under a
// lock so that notices built on several threads at once each get their own time. Where
// localtime_r exists it is used instead: it needs no lock, and the C library reads the time
// zone once rather than looking at its file again for every notice.
bool LocalNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
#if defined(_WIN32)
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    const std::tm* local = std::localtime(&now);
    if (local == nullptr)
    {
        return false;
    }
    out = *local;
    return true;
#else
    return localtime_r(&now, &out) != nullptr;
#endif
}

// The id as stored in the element: the index key points at the pool copy, so it lives as
// long as the document.
std::string_view StoredId(rapidxml::xml_node<char>* element)
{
    const rapidxml::xml_attribute<char>* id = element->first_attribute("id", 2);
    return id != nullptr ? std::string_view(id->value(), id->value_size()) : std::string_view();
}
} // namespace

XmlUINotice::XmlUINotice(NoticeType type, const char* tag)
    : m_controlsById(ControlIndex::allocator_type(*this)), m_type(type)
{
    m_current = XmlDoc::CreateRoot("wdguiNotice");
    m_current.SetAttribute("module", kModuleName)
        .SetAttribute("type", NoticeTypeName(type).c_str())
        .SetAttribute("tag", tag);
    if (type == NoticeType::Popup)
    {
        m_current = CreateElement("popup");
    }
    SetTimestamp();
}

XmlUINotice::~XmlUINotice() = default;

XmlNode XmlUINotice::CreateRoot(const char* name)
{
    return CreateElement(name);
}

XmlNode XmlUINotice::CreateElement(const char* name)
{
    return m_current.AppendChild(name);
}

XmlUICtrl XmlUINotice::GetControl(ControlType type, const char* id, const XmlNode& parent)
{
    if (id == nullptr)
    {
        return {};
    }
    const auto found = m_controlsById.find(std::string_view(id));
    if (found != m_controlsById.end())
    {
        return found->second;
    }
    // A parent of another document would put the control out of this notice's reach.
    if (parent.m_doc != this)
    {
        return {};
    }
    const XmlNode element = parent.AppendChild(ControlTypeName(type).c_str());
    if (element.IsNull())
    {
        return {};
    }
    element.SetId(id);
    const XmlUICtrl control(element);
    m_controlsById.emplace(StoredId(element.Raw()), control);
    return control;
}

XmlUICtrl XmlUINotice::GetControl(ControlType type, const char* id)
{
    return GetControl(type, id, m_current);
}

std::string XmlUINotice::SetHandler(const char* id, ControlEvent event, const char* submitIds)
{
    if (id == nullptr)
    {
        return {};
    }
    const auto found = m_controlsById.find(std::string_view(id));
    if (found == m_controlsById.end())
    {
        return {};
    }
    return found->second.SetHandler(event, submitIds);
}

void XmlUINotice::SetState(TrayState state)
{
    m_current.SetAttribute("state", TrayStateName(state).c_str());
}

void XmlUINotice::SetTimestamp()
{
    std::tm local{};
    if (!LocalNow(local))
    {
        return;
    }
    // MM/DD/YY HH:MM:SS, the form that "%c" gives in the default locale of the target's C
    // library, written out so that every platform and locale gives the same text.
    wchar_t buffer[64] = {};
    const std::size_t length =
        std::wcsftime(buffer, sizeof(buffer) / sizeof(buffer[0]), L"%m/%d/%y %H:%M:%S", &local);
    if (length == 0)
    {
        return;
    }
    m_current.SetAttribute("timestamp", std::wstring_view(buffer, length));
}

bool XmlUINotice::Parse(const char* text)
{
    m_valid = false;
    if (text == nullptr)
    {
        return false;
    }
    // The index and the current element belong to the content that the parse replaces.
    m_controlsById.clear();
    m_current = XmlNode();
    if (!XmlDoc::Parse(text))
    {
        return false;
    }
    const XmlNode root = FirstNode("wdguiNotice");
    if (root.IsNull())
    {
        return false;
    }
    m_current = root;
    const std::string typeName = root.GetAttribute("type");
    if (typeName.empty())
    {
        return false;
    }
    if (const std::optional<NoticeType> type = NoticeTypeOfName(typeName.c_str()))
    {
        m_type = *type;
    }
    if (m_type == NoticeType::NoNoticeType)
    {
        return false;
    }
    xmlui_detail::ForEachElement(root.Raw(),
                                 [this](rapidxml::xml_node<char>* element)
                                 {
                                     if (!IsControlName(element->name()))
                                     {
                                         return;
                                     }
                                     const std::string_view id = StoredId(element);
                                     if (!id.empty())
                                     {
                                         m_controlsById.insert_or_assign(
                                             id, XmlUICtrl(XmlNode(element, this)));
                                     }
                                 });
    m_valid = true;
    return true;
}
