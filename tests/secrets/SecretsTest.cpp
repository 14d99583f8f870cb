// A known secret through every feature that carries secrets: sensitive notices of every
// message type, a password that the API holds for a prompt, a password that the user
// submits (in protected form, as a host must, and in clear, as a careless host might), the
// host's own Encrypt and Decrypt, and failures of each. With verbose logging on, the
// secret's clear text (and the hex of its clear bytes, which is no protection) appears in
// no log record and no notice; where a feature is to carry it, a notice carries its
// protected form, which decrypts to the secret again, and the API receives it in clear.
#include "tests/support/ModuleFixture.h"
#include "tests/support/PromptBuilders.h"

#include "platform/runtime/CBinHex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{
const char* const kSecret = "Zebra-4711-Quorlin";
const wchar_t* const kWideSecret = L"Zebra-4711-Quorlin";

std::string HexOf(const std::string& text)
{
    std::uint32_t size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const auto length = static_cast<std::uint32_t>(text.size());
    CBinHex::bin2hex(bytes, length, nullptr, size);
    std::string hex(size, '\0');
    CBinHex::bin2hex(bytes, length, &hex[0], size);
    return std::string(hex.c_str());
}

// Every attribute value of a notice, depth-first.
void Values(const XmlNode& node, std::vector<std::string>& out)
{
    if (node.IsNull())
        return;
    for (const char* name : {"value", "tooltip", "label", "messagehistory", "text", "url"})
    {
        bool found = false;
        const std::string v = node.GetAttribute(name, found);
        if (found && !v.empty())
            out.push_back(v);
    }
    for (XmlNode child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        Values(child, out);
}

class SecretsTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        StartDisconnected();
    }

    // The protected text's clear form, or nothing when it is not one.
    std::optional<std::string> TryDecrypt(const std::string& hex)
    {
        std::uint32_t size = 0;
        const auto length = static_cast<std::uint32_t>(hex.size());
        if (Module().Decrypt(hex.c_str(), length, nullptr, &size) != PRESENTATION_BUFFER_TOO_SMALL)
            return std::nullopt;
        std::string clear(size, '\0');
        if (Module().Decrypt(hex.c_str(), length, &clear[0], &size) != PRESENTATION_OK)
            return std::nullopt;
        return std::string(clear.c_str());
    }

    // Fails for every notice and log record (since SetUp) that holds the secret in clear or
    // as the hex of its clear bytes. Returns the notices received since the last call.
    std::vector<std::string> ExpectNoClearSecret()
    {
        const std::string hex = HexOf(kSecret);
        std::vector<std::string> notices = TakeNotices();
        for (const std::string& n : notices)
        {
            EXPECT_EQ(n.find(kSecret), std::string::npos) << "in a notice: " << n;
            EXPECT_EQ(n.find(hex), std::string::npos) << "in a notice, as hex: " << n;
        }
        for (const LogRecord& r : Logs())
        {
            const std::string record = r.function + " " + r.message;
            EXPECT_EQ(record.find(kSecret), std::string::npos) << "in a log record: " << record;
            EXPECT_EQ(record.find(hex), std::string::npos) << "in a log record, as hex: " << record;
        }
        return notices;
    }

    // The values of the notices that decrypt to `clear`.
    int CountProtected(const std::vector<std::string>& notices, const std::string& clear)
    {
        int count = 0;
        for (const std::string& text : notices)
        {
            std::vector<std::string> values;
            Values(NoticeView(text).Root(), values);
            for (const std::string& v : values)
                if (v.size() >= 32 && TryDecrypt(v) == clear)
                    ++count;
        }
        return count;
    }

    std::string PasswordSubmit(const std::string& password)
    {
        return "<wdguiEvent id=\"credential_ok_btn_OnPress\"><textbox id=\"username\" "
               "value=\"bob\"/><passwordbox id=\"password\" value=\"" +
               password + "\"/></wdguiEvent>";
    }

    void ShowLoginPrompt(const std::wstring& heldPassword = std::wstring())
    {
        PromptDesc prompt = prompt_builders::LoginPrompt();
        prompt.message = L"Sign in";
        prompt.entries[1]->value = heldPassword;
        Sim().InjectPrompt(prompt);
        Settle();
        ASSERT_TRUE(Module().IsPopupOpen("credential_dialog"));
    }

    std::optional<std::string> SubmittedPassword()
    {
        std::optional<std::string> value;
        for (const ApiCall& call : TakeCalls())
            if (call.name == "UserSubmit")
                for (const ApiCall::Entry& e : call.entries)
                    if (e.name == "password")
                        value = e.value;
        return value;
    }
};

struct NoticeCase
{
    const char* name;
    int messageType;
    bool shown; // the notice shows the text (in protected form)
};

std::ostream& operator<<(std::ostream& os, const NoticeCase& c)
{
    return os << c.name;
}

class SensitiveNoticeTest : public SecretsTest, public ::testing::WithParamInterface<NoticeCase>
{
};

TEST_P(SensitiveNoticeTest, CrossesOnlyInProtectedForm)
{
    const std::wstring text = std::wstring(L"Your one-time code is ") + kWideSecret + L".";
    const std::string clear = std::string("Your one-time code is ") + kSecret + ".";
    Sim().InjectNotice(text, GetParam().messageType, true);
    Settle();
    const std::vector<std::string> notices = ExpectNoClearSecret();
    if (GetParam().shown)
    {
        EXPECT_GE(CountProtected(notices, clear), 1) << "the text is not shown";
    }
    // The adapter's verbose record of a sensitive notice is masked, and it is written.
    EXPECT_TRUE(HasLog(LOG_INFO, "Message type '" + std::to_string(GetParam().messageType) +
                                     "', Notice '****'"));
}

const NoticeCase kNoticeCases[] = {
    {"Error", 0, true},         {"Warning", 1, true},      {"Status", 2, true},
    {"StatusOther", 3, true},   {"Notification", 4, true}, {"WebPageRequest", 5, false},
    {"Info", 6, true},          {"Alert", 7, true},        {"Critical", 8, true},
    {"UnknownType", 42, false},
};

INSTANTIATE_TEST_SUITE_P(MessageTypes, SensitiveNoticeTest, ::testing::ValuesIn(kNoticeCases),
                         [](const ::testing::TestParamInfo<NoticeCase>& param)
                         { return std::string(param.param.name); });

TEST_F(SecretsTest, APasswordThatTheApiHoldsIsNotShown)
{
    ShowLoginPrompt(kWideSecret);
    ExpectNoClearSecret();
    // A blank submit keeps the API's value.
    EXPECT_EQ(SendEvent(PasswordSubmit("")), PRESENTATION_OK);
    ExpectNoClearSecret();
}

TEST_F(SecretsTest, ASubmittedPasswordReachesTheApiAndNothingElse)
{
    ShowLoginPrompt();
    TakeCalls();
    EXPECT_EQ(SendEvent(PasswordSubmit(EncryptForHost(kSecret))), PRESENTATION_OK);
    EXPECT_EQ(SubmittedPassword(), std::optional<std::string>(kSecret));
    ExpectNoClearSecret();
}

TEST_F(SecretsTest, APasswordSentInClearIsNotLoggedOnTheWay)
{
    // A host that forgets to protect the password: the module cannot decrypt it and passes
    // on what it got, but writes it nowhere.
    ShowLoginPrompt();
    TakeCalls();
    EXPECT_EQ(SendEvent(PasswordSubmit(kSecret)), PRESENTATION_OK);
    EXPECT_TRUE(SubmittedPassword().has_value());
    ExpectNoClearSecret();
}

TEST_F(SecretsTest, APasswordInAGroupChangeOrAnEnterPressIsNotLogged)
{
    PromptEntryDesc group =
        prompt_builders::Field(L"group_list", L"Group:", PromptEntryType::Choice, L"Staff");
    group.options = {L"Staff", L"Guests"};
    group.group = true;
    PromptDesc prompt;
    prompt.message = L"Sign in";
    prompt.entries = {group,
                      prompt_builders::Field(L"password", L"Password:", PromptEntryType::Password)};
    Sim().InjectPrompt(prompt);
    Settle();
    const std::string protectedPassword = EncryptForHost(kSecret);
    EXPECT_EQ(SendEvent("<wdguiEvent id=\"group_list_OnSelect\"><combobox id=\"group_list\" "
                        "value=\"Guests\"/><passwordbox id=\"password\" value=\"" +
                        protectedPassword + "\"/></wdguiEvent>"),
              PRESENTATION_OK);
    Sim().InjectPrompt(prompt);
    Settle();
    EXPECT_EQ(SendEvent("<wdguiEvent id=\"password_OnPressEnter\"><combobox id=\"group_list\" "
                        "value=\"Guests\"/><passwordbox id=\"password\" value=\"" +
                        protectedPassword + "\"/></wdguiEvent>"),
              PRESENTATION_OK);
    ExpectNoClearSecret();
}

TEST_F(SecretsTest, TheHostsEncryptAndDecryptLeaveNoTrace)
{
    const std::string hex = EncryptForHost(kSecret);
    EXPECT_EQ(hex.find(kSecret), std::string::npos);
    EXPECT_EQ(DecryptForHost(hex), kSecret);
    // Failures on the way: a cut protected text, the clear bytes' hex, a buffer too small.
    std::uint32_t size = 0;
    const std::string cut = hex.substr(0, hex.size() - 6);
    EXPECT_EQ(Module().Decrypt(cut.c_str(), static_cast<std::uint32_t>(cut.size()), nullptr, &size),
              PRESENTATION_WRONG_STATE);
    const std::string plain = HexOf(kSecret);
    EXPECT_EQ(
        Module().Decrypt(plain.c_str(), static_cast<std::uint32_t>(plain.size()), nullptr, &size),
        PRESENTATION_WRONG_STATE);
    char small[4];
    size = sizeof(small);
    EXPECT_EQ(Module().Decrypt(hex.c_str(), static_cast<std::uint32_t>(hex.size()), small, &size),
              PRESENTATION_BUFFER_TOO_SMALL);
    EXPECT_EQ(small[0], '\0') << "a refused Decrypt left text in the buffer";
    size = sizeof(small);
    EXPECT_EQ(Module().Encrypt(kSecret, 0, small, &size), PRESENTATION_BUFFER_TOO_SMALL);
    ExpectNoClearSecret();
}

TEST_F(SecretsTest, WithoutDataProtectionNothingIsShownOrLogged)
{
    // Protection gone (as after a failed start of the data protection): a sensitive notice
    // is dropped, not shown in clear.
    StopAndWait();
    ASSERT_EQ(Module().Unregister(), PRESENTATION_OK);
    DestroyModule();
    Sim().Reset();
    CVpnQuorlin fresh;
    RecordingHost host;
    ASSERT_EQ(fresh.Register("", HostContext, &host, nullptr), PRESENTATION_OK);
    std::uint32_t size = 0;
    EXPECT_EQ(fresh.Encrypt(kSecret, 0, nullptr, &size), PRESENTATION_MISSING_ARGUMENT);
    fresh.HandleNoticeCB(kWideSecret, 0, true);
    fresh.HandleNoticeCB(kWideSecret, 2, true);
    for (const std::string& n : host.TakeNotices())
        EXPECT_EQ(n.find(kSecret), std::string::npos) << n;
    EXPECT_EQ(fresh.Unregister(), PRESENTATION_OK);
    ExpectNoClearSecret();
}
} // namespace
