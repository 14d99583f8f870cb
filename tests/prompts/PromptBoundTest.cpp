// The bound on a credential form: every field that submits on Enter, the group list and OK
// carry the ids of all fields, so the popup grows with the square of its fields. A form
// whose lists would pass CVpnQuorlin::MaxPromptSubmitListBytes is refused and cancelled.
#include "tests/prompts/PromptTestSupport.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace prompts_test;

namespace
{
constexpr const char* RefusalText =
    "The sign-in form is too large to show. The connection attempt was cancelled.";

// `fields` text entries whose ids are `width` digits; the last id is `extra` characters
// longer.
PromptDesc Form(std::size_t fields, int width, std::size_t extra)
{
    PromptDesc prompt;
    prompt.type = ConnectPromptType::Credentials;
    prompt.message = L"Sign in.";
    for (std::size_t i = 0; i < fields; ++i)
    {
        std::wstring id = std::to_wstring(i);
        id.insert(0, static_cast<std::size_t>(width) - id.size(), L'0');
        if (i + 1 == fields)
        {
            id.append(extra, L'x');
        }
        prompt.entries.push_back(Field(id, L"Field", PromptEntryType::Text));
    }
    return prompt;
}

// The bytes of every submit list ("...ID" attribute) in a popup.
std::uint64_t ListBytes(const XmlNode& node)
{
    std::uint64_t bytes = 0;
    for (const char* name : {"OnPressID", "OnPressEnterID", "OnSelectID"})
    {
        bytes += node.GetAttribute(name).size();
    }
    for (XmlNode child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        bytes += ListBytes(child);
    }
    return bytes;
}

struct FormSize
{
    const char* name;
    std::size_t fields;
    int width;
    std::size_t extra;
    bool refused;
};

// 511 ids of three digits, the last five longer: (511 * 3 + 5 + 510) * 512 = 1 MiB exactly.
const FormSize kSizes[] = {
    {"TwoFields", 2, 3, 0, false},         {"AtTheBound", 511, 3, 5, false},
    {"OneByteListOver", 511, 3, 6, true},  {"OneFieldMore", 512, 3, 0, true},
    {"TwelveThousand", 12000, 5, 0, true},
};

class PromptBoundTest : public PromptFixture, public ::testing::WithParamInterface<FormSize>
{
};

TEST_P(PromptBoundTest, FormsOverTheBoundAreRefusedAndCancelled)
{
    const FormSize& size = GetParam();
    TakeCalls();
    const std::vector<NoticeView> n = ShowPrompt(Form(size.fields, size.width, size.extra));
    const std::vector<ApiCall> calls = TakeCalls();
    const std::vector<std::string> refusals = ErrorsStartingWith(Logs(), "Credential form of ");
    const NoticeView* popup = FindPopup(n, "credential_dialog");
    if (!size.refused)
    {
        ASSERT_NE(popup, nullptr);
        // The joined ids on each field and on OK: what the bound counts, byte for byte.
        const std::uint64_t list =
            size.fields * static_cast<std::size_t>(size.width + 1) - 1 + size.extra;
        EXPECT_EQ(ListBytes(popup->Root()), list * (size.fields + 1));
        EXPECT_LE(ListBytes(popup->Root()), CVpnQuorlinTestAccess::MaxPromptSubmitListBytes());
        EXPECT_TRUE(refusals.empty());
        EXPECT_TRUE(calls.empty());
        return;
    }
    EXPECT_EQ(popup, nullptr);
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].RootAttr("state"), "Error");
    EXPECT_EQ(n[0].Attr("simple_status", "value"), RefusalText);
    EXPECT_EQ(n[0].Attr("simple_status", "sensitive"), "false");
    EXPECT_EQ(n[0].Root().FirstChild("log").GetAttribute("messagehistory"), RefusalText);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "setCanceled");
    EXPECT_EQ(calls[1].name, "UserSubmit");
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find(std::to_string(size.fields) + " entries"), std::string::npos);

    // The next prompt is shown as ever.
    EXPECT_NE(FindPopup(ShowPrompt(LoginPrompt()), "credential_dialog"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PromptBoundTest, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<FormSize>& p)
                         { return std::string(p.param.name); });

TEST_F(PromptFixture, ARefusedFormClosesTheDialogOfTheFormBefore)
{
    ASSERT_NE(FindPopup(ShowPrompt(LoginPrompt()), "credential_dialog"), nullptr);
    const std::vector<NoticeView> n = ShowPrompt(Form(512, 3, 0));
    EXPECT_TRUE(IsDisposed(n, "credential_dialog"));
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));
    EXPECT_EQ(Module().LookupControl("credential_ok_btn_OnPress"), ControlKind::UnknownControl);
}
} // namespace
