// Event parse and lookup: XmlUIEvent of a credential submit and of the certificate warning's
// answer (the worked example of the event document), then the handler name and the value
// of every control the handler submits, as OnEventNotify and SaveUserPrompt read them;
// against bare rapidxml and pugixml (one document reused) parsing the same bytes in place
// (after copying them into a buffer, which in-place parsing needs), each followed by the
// same lookups done by a walk of the tree.
#include "bench/BenchUtil.h"
#include "bench/BenchWorld.h"
#include "bench/Figures.h"
#include "bench/ReferenceXml.h"
#include "xmlui/XmlUIEvent.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench
{
namespace
{
// One event document with the controls to look up in it. Benchmarks and driver closures keep plain
// pointers to these objects, so an object must neither move nor change once handed out.
struct EventInput
{
    std::string name;
    std::string text;
    std::vector<const char*> ids; // the submitted controls
};

// The protected form of a password as the host sends it: the module's own Encrypt.
std::string ProtectedPassword()
{
    // Encrypt is called twice: with a null output it only supplies the size for the buffer, then
    // it fills that buffer. Only the second result is checked, and a failure there ends the
    // process.
    const char clear[] = "correct horse battery staple";
    const auto length = static_cast<std::uint32_t>(std::strlen(clear));
    CVpnQuorlin& module = BenchWorld::Get().Module();
    std::uint32_t size = 0;
    module.Encrypt(clear, length, nullptr, &size);
    std::string buffer(size, '\0');
    Require(module.Encrypt(clear, length, &buffer[0], &size) == PRESENTATION_OK,
            "Encrypt of the password failed");
    // Going through c_str() cuts the string at its first null character. A null left inside would
    // end the event early, because ReadEvent passes the document on as a C string.
    return std::string(buffer.c_str());
}

const std::vector<EventInput>& Inputs()
{
    // Built on the first call, which needs a started module because the password is encrypted by
    // it. The list stays unchanged until the process exits, which keeps pointers to its elements
    // valid.
    static const std::vector<EventInput> inputs = []
    {
        std::vector<EventInput> list;
        list.push_back({"credential_submit",
                        "<wdguiEvent id=\"credential_ok_btn_OnPress\">"
                        "<combobox id=\"group_list\" value=\"Engineering\"/>"
                        "<textbox id=\"username\" value=\"alice.example\"/>"
                        "<passwordbox id=\"password\" value=\"" +
                            ProtectedPassword() +
                            "\"/>"
                            "<textbox id=\"secondary_password\" value=\"492817\"/>"
                            "</wdguiEvent>",
                        {"group_list", "username", "password", "secondary_password"}});
        // This control carries "checked" and no "value", so it takes the fallback lookup in
        // ReadEvent and adds the 4 characters of "true".
        list.push_back({"cert_warning",
                        "<wdguiEvent id=\"cwarn_connect_btn_OnPress\">\n"
                        "\t<checkbox id=\"cwarn_import_cert_checkbox\" checked=\"true\"/>\n"
                        "</wdguiEvent>\n",
                        {"cwarn_import_cert_checkbox"}});
        return list;
    }();
    return inputs;
}

// Parses and looks up in one call, so every iteration pays for a fresh parse. The summed lengths
// give the caller a result that depends on every lookup; 0 stands for a document that did not
// parse.
std::size_t ReadEvent(const EventInput& input)
{
    const XmlUIEvent event(input.text.c_str());
    if (!event.IsValid())
    {
        return 0;
    }
    std::size_t read = event.GetId().size();
    for (const char* id : input.ids)
    {
        const XmlUICtrl control = event.GetControl(id);
        // The flag tells a missing attribute from an empty one: an empty "value" counts as found,
        // adds 0 and does not fall back to "checked".
        bool found = false;
        std::string_view value = control.GetAttributeView("value", found);
        if (!found)
        {
            value = control.GetAttributeView("checked");
        }
        read += value.size();
    }
    return read;
}

void Ours(benchmark::State& state, const EventInput* input)
{
    // This trial parse comes before the scope opens, so its allocations, including those of any
    // first use, stay out of the reported average.
    Require(ReadEvent(*input) > 0, "the event " + input->name + " did not parse");
    const AllocScope scope;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadEvent(*input));
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, input->text.size());
}

void RapidXml(benchmark::State& state, const EventInput* input)
{
    // One byte more than the text, for the terminating null. Allocated before the scope opens, so
    // the buffer itself is not counted.
    std::vector<char> buffer(input->text.size() + 1);
    const AllocScope scope;
    for (auto _ : state)
    {
        // Parsing in place may alter the buffer, so each iteration restores the text, null
        // included. The copy is part of the measured time.
        std::memcpy(buffer.data(), input->text.c_str(), input->text.size() + 1);
        benchmark::DoNotOptimize(ParseRapidXmlEvent(buffer, input->ids));
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, input->text.size());
}

void PugiXml(benchmark::State& state, const EventInput* input)
{
    std::vector<char> buffer(input->text.size() + 1);
    const AllocScope scope;
    for (auto _ : state)
    {
        // Restored on each pass as for rapidxml, so both references bear the same copying cost.
        std::memcpy(buffer.data(), input->text.c_str(), input->text.size() + 1);
        benchmark::DoNotOptimize(ParsePugiXmlEvent(buffer, input->ids));
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, input->text.size());
}
} // namespace

// A name must match in full, as "event_parse/cert_warning/ours" does. Any other gives an empty
// function, on which AnyOperation tries the next figure. The inputs are built even for a name that
// matches nothing here.
std::function<void()> EventOperation(const std::string& name)
{
    for (const EventInput& input : Inputs())
    {
        const std::string prefix = "event_parse/" + input.name + "/";
        const EventInput* in = &input;
        if (name == prefix + "ours")
        {
            return [in] { benchmark::DoNotOptimize(ReadEvent(*in)); };
        }
        if (name == prefix + "rapidxml")
        {
            // Allocated once, when the operation is made, so runs do not count it. Copies of the
            // std::function share this buffer through the pointer, so they must not run at the
            // same time.
            auto buffer = std::make_shared<std::vector<char>>(in->text.size() + 1);
            return [in, buffer]
            {
                std::memcpy(buffer->data(), in->text.c_str(), in->text.size() + 1);
                benchmark::DoNotOptimize(ParseRapidXmlEvent(*buffer, in->ids));
            };
        }
        if (name == prefix + "pugixml")
        {
            auto buffer = std::make_shared<std::vector<char>>(in->text.size() + 1);
            return [in, buffer]
            {
                std::memcpy(buffer->data(), in->text.c_str(), in->text.size() + 1);
                benchmark::DoNotOptimize(ParsePugiXmlEvent(*buffer, in->ids));
            };
        }
    }
    return {};
}

// Two inputs with three variants each register six benchmarks. Calling Inputs() here also gets the
// encryption done before any benchmark runs.
void RegisterEventFigures()
{
    for (const EventInput& input : Inputs())
    {
        const std::string prefix = "event_parse/" + input.name + "/";
        benchmark::RegisterBenchmark((prefix + "ours").c_str(), Ours, &input);
        benchmark::RegisterBenchmark((prefix + "rapidxml").c_str(), RapidXml, &input);
        benchmark::RegisterBenchmark((prefix + "pugixml").c_str(), PugiXml, &input);
    }
}
} // namespace bench
