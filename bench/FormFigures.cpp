// Credential form: the credential popup of the largest form of text fields that the module
// accepts, built and handed to the host (ShowCredentialPopup), against the same tree built
// and printed by bare rapidxml. Every text field submits the form on Enter and so carries
// the list of every field's id, as the OK button does: the popup grows with the square of
// the fields, and the module refuses a form whose lists would pass MaxPromptSubmitListBytes
// (1 MiB). With ids of four characters ("f000", "f001", ...) that is a form of 457 fields,
// a popup of about 1.3 MB; a form of 1,000 fields (even of one-character ids) is refused.
//
// ShowCredentialPopup runs under the module lock on the worker thread when a prompt comes;
// here it is called, with that lock taken, on the started, idle module.
#include "bench/BenchUtil.h"
#include "bench/BenchWorld.h"
#include "bench/Figures.h"
#include "bench/ReferenceXml.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <cstdio>
#include <memory>
#include <string>

namespace bench
{
namespace
{
constexpr std::size_t kIdLength = 4;

// The most fields of ids of kIdLength characters whose lists (the joined ids, on each field
// and on the OK button) stay within the module's bound.
std::size_t LargestAcceptedFields()
{
    const std::uint64_t bound = CVpnQuorlinTestAccess::MaxPromptSubmitListBytes();
    std::size_t fields = 1;
    while ((kIdLength + 1) * (fields + 1) - 1 <= bound / (fields + 2))
    {
        ++fields;
    }
    return fields;
}

struct FormInput
{
    std::size_t fields = 0;
    std::unique_ptr<ConnectPromptInfo> prompt;
    FlatTree tree;
    std::size_t size = 0;
};

const FormInput& Input()
{
    static const FormInput input = []
    {
        FormInput in;
        in.fields = LargestAcceptedFields();
        in.prompt = std::make_unique<ConnectPromptInfo>();
        in.prompt->SetMessage(L"Please enter your credentials.");
        for (std::size_t i = 0; i < in.fields; ++i)
        {
            wchar_t id[8];
            std::swprintf(id, 8, L"f%03zu", i);
            in.prompt->AddEntry(PromptEntry(id, std::wstring(L"Field ") + (id + 1) + L":",
                                            PromptEntryType::Text, L""));
        }
        CVpnQuorlin& module = BenchWorld::Get().Module();
        const std::string text = BenchWorld::Get().CaptureNotice(
            [&] { CVpnQuorlinTestAccess::ShowCredentialPopup(module, *in.prompt); });
        Require(text.find("credential_dialog") != std::string::npos,
                "the credential form did not come out as its popup");
        in.tree = Flatten(text);
        in.size = text.size();
        Require(!in.tree.elements.empty(), "the credential popup did not come out as XML");
        return in;
    }();
    return input;
}

std::string Name(const char* variant)
{
    return std::string("credential_form/") + variant;
}

void Ours(benchmark::State& state)
{
    CVpnQuorlin& module = BenchWorld::Get().Module();
    ConnectPromptInfo& prompt = *Input().prompt;
    const AllocScope scope;
    for (auto _ : state)
    {
        CVpnQuorlinTestAccess::ShowCredentialPopup(module, prompt);
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, BenchWorld::Get().Host().LastNoticeSize());
    state.counters["fields"] = static_cast<double>(Input().fields);
}

template <auto Build> void Reference(benchmark::State& state)
{
    const FlatTree& tree = Input().tree;
    std::size_t size = 0;
    const AllocScope scope;
    for (auto _ : state)
    {
        const std::string text = Build(tree);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    ReportAllocations(state, scope);
    ReportDocumentSize(state, size);
}
} // namespace

void RegisterFormFigures()
{
    Input();
    benchmark::RegisterBenchmark(Name("ours").c_str(), Ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("rapidxml").c_str(), Reference<BuildRapidXml>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("rapidxml_two_pass").c_str(), Reference<BuildRapidXmlTwoPass>)
        ->Unit(benchmark::kMillisecond);
}

std::function<void()> FormOperation(const std::string& name)
{
    if (name.rfind("credential_form/", 0) != 0)
    {
        return {};
    }
    const FormInput* input = &Input();
    if (name == Name("ours"))
    {
        CVpnQuorlin* module = &BenchWorld::Get().Module();
        return [module, input]
        { CVpnQuorlinTestAccess::ShowCredentialPopup(*module, *input->prompt); };
    }
    if (name == Name("rapidxml"))
    {
        return [input] { benchmark::DoNotOptimize(BuildRapidXml(input->tree).size()); };
    }
    if (name == Name("rapidxml_two_pass"))
    {
        return [input] { benchmark::DoNotOptimize(BuildRapidXmlTwoPass(input->tree).size()); };
    }
    return {};
}
} // namespace bench
