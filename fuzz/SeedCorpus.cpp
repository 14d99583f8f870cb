// Writes seed corpora for the document fuzz targets: runs the module through every scene of
// the fuzz rig, keeps the notices it sends and builds, for every control that carries a
// handler, the event a host would answer with (the handler name and the controls of its
// submit list with plausible values). Prints the handler names it found, for the
// dictionary.
//
//   quorlin_fuzz_seeds <events folder> <notices folder>
//
// Files are named after a hash of their content, so that running it again adds nothing
// twice. Time stamps in notices are fixed to one value for the same reason.
#include "fuzz/FuzzRig.h"
#include "platform/vpnapi/VpnApiSim.h"
#include "xmlui/XmlUINotice.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr ControlEvent kEvents[] = {
    ControlEvent::OnPress,      ControlEvent::OnSelect, ControlEvent::OnDoubleClick,
    ControlEvent::OnPressEnter, ControlEvent::OnOK,     ControlEvent::OnCancel,
    ControlEvent::OnClose,      ControlEvent::OnError,  ControlEvent::OnBrowseEvent};

void Write(const std::string& folder, const std::string& content)
{
    const std::uint32_t hash =
        quorlin_fuzz::Hash(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    char name[32];
    std::snprintf(name, sizeof(name), "/seed-%08x", hash);
    std::ofstream(folder + name, std::ios::binary) << content;
}

void Collect(const XmlNode& node, std::map<std::string, XmlNode>& byId, std::vector<XmlNode>& all)
{
    for (XmlNode child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        const std::string id = child.GetAttribute("id");
        if (!id.empty() && byId.count(id) == 0)
            byId[id] = child;
        all.push_back(child);
        Collect(child, byId, all);
    }
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> ids;
    std::stringstream stream(list);
    std::string id;
    while (std::getline(stream, id, ','))
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

// The control as the host reports it in an event, appended to the event's root.
void AddReported(const XmlNode& event, const std::string& id, const XmlNode& control)
{
    const std::string element = control.IsNull() ? std::string("textbox") : control.GetName();
    const XmlNode reported = event.AppendChild(element.c_str()).SetId(id.c_str());
    std::string value = "alice";
    if (element == "passwordbox")
        value = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
    else if (element == "checkbox")
    {
        reported.SetAttribute("checked", true);
        return;
    }
    else if (element == "combobox")
    {
        const XmlNode item = control.FirstChild("comboitem");
        value = item.IsNull() ? "beta.example.com" : item.GetAttribute("label");
    }
    reported.SetAttribute("value", value.c_str());
}

// The event a host sends for `event` of `control`, printed (and so escaped) by the library's
// own printer.
std::string Answer(const XmlNode& control, ControlEvent event, const std::string& handler,
                   const std::map<std::string, XmlNode>& byId)
{
    XmlDoc doc;
    const XmlNode root = doc.CreateRoot("wdguiEvent").SetId(handler.c_str());
    if (event == ControlEvent::OnOK)
        root.SetAttribute("value", "/tmp/quorlin stats.txt");
    if (event == ControlEvent::OnError)
    {
        // The embedded browser reports its failure as a "webbrowser" child.
        root.AppendChild("webbrowser")
            .SetId(control.GetAttribute("id").c_str())
            .SetAttribute("error", "timeout");
        return doc.ToString();
    }
    for (const std::string& id :
         Split(control.GetAttribute(SubmitListAttributeName(event).c_str())))
    {
        const auto it = byId.find(id);
        AddReported(root, id, it == byId.end() ? XmlNode() : it->second);
    }
    return doc.ToString();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <events folder> <notices folder>\n", argv[0]);
        return 2;
    }
    quorlin_fuzz::ModuleRig& rig = quorlin_fuzz::ModuleRig::Instance();
    rig.Host().SetCollecting(true);
    // The setup notice comes with Start.
    rig.Restart();
    for (std::uint32_t scene = 0; scene < quorlin_fuzz::ModuleRig::SceneCount; ++scene)
        rig.Prepare(scene);
    // The pages that only some answers bring: a connected state with statistics.
    VpnApiSim::Instance().InjectState(ConnectionState::Connected, ConnectionSubState::None,
                                      L"Connected");
    rig.Settle();
    rig.Send("<wdguiEvent id=\"stat_export_btn_OnPress\"/>");
    const std::vector<std::string> notices = rig.Host().TakeCollected();

    const std::regex stamp("timestamp=\"[^\"]*\"");
    std::set<std::string> handlers;
    std::set<std::string> events;
    for (const std::string& text : notices)
    {
        Write(argv[2], std::regex_replace(text, stamp, "timestamp=\"01/02/03 04:05:06\""));
        XmlUINotice notice(NoticeType::Update);
        if (!notice.Parse(text.c_str()))
            continue;
        std::map<std::string, XmlNode> byId;
        std::vector<XmlNode> all;
        const XmlNode root = notice.FirstNode("wdguiNotice");
        all.push_back(root);
        Collect(root, byId, all);
        for (const XmlNode& control : all)
        {
            for (const ControlEvent event : kEvents)
            {
                const std::string handler =
                    control.GetAttribute(HandlerAttributeName(event).c_str());
                if (handler.empty())
                    continue;
                handlers.insert(handler);
                events.insert(Answer(control, event, handler, byId));
            }
        }
    }
    for (const std::string& xml : events)
        Write(argv[1], xml);
    for (const std::string& handler : handlers)
        std::printf("\"%s\"\n", handler.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%zu notices, %zu events, %zu handler names\n", notices.size(),
                 events.size(), handlers.size());
    rig.Host().SetCollecting(false);
    return 0;
}
