// How a credential prompt becomes UI: the status notice, the credential popup built from the
// entries, the browser popup of a web sign-on, and the order in which the host gets them.
#include "tests/prompts/PromptTestSupport.h"

#include "vpn/Quorlin/Quorlin.h"
#include "vpn/Quorlin/QuorlinTestAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace prompts_test;

namespace
{
// Feeds connect prompts to the module and checks what comes out: the ordered notices for the host,
// the handler names the module registers, the log and the API calls. Most tests build a
// PromptDesc, then call ShowPrompt for the whole notice sequence or ShowCredentialPopup for the
// credential popup alone. Parameterised suites keep the rules as tables, one row for each case.
// The submit button rule and the refusal of the browser layout are called directly on a
// ConnectPromptInfo, without showing a prompt.
constexpr const char* NULL_ENTRY = "NULL prompt entry pointer in ConnectPromptInfo, skipping";

class PromptLayoutTest : public PromptFixture
{
};

TEST_F(PromptLayoutTest, HostReceivesStatusThenHeadendThenCredentialPopup)
{
    const std::vector<NoticeView> n = ShowPrompt(LoginPrompt());
    // A fatal check, because the lines below index the vector. The exact count also proves that a
    // plain login adds no browser popup and no second status notice.
    ASSERT_EQ(n.size(), 3u);

    EXPECT_EQ(n[0].Type(), "update");
    EXPECT_EQ(n[0].RootAttr("state"), "Attention");
    // The button keeps its Connect label but is disabled while the prompt is open, and the message
    // serves as both status text and tooltip.
    ExpectAttributes(n[0],
                     {{"simple_status", "value", "Please enter your username and password."},
                      {"simple_status", "tooltip", "Please enter your username and password."},
                      {"simple_action_btn", "label", "Connect"},
                      {"simple_action_btn", "disabled", "true"}});

    EXPECT_EQ(n[1].Type(), "update");
    EXPECT_EQ(n[1].Attr("simple_headend_combobox", "disabled"), "true");

    EXPECT_EQ(n[2].Type(), "popup");
    EXPECT_EQ(n[2].PopupAttr("id"), "credential_dialog");
    EXPECT_EQ(n[2].PopupAttr("type"), "custom");
    // This test injects no default host, so the title is the bare product name without a host
    // after it.
    EXPECT_EQ(n[2].Root().FirstChild("popup").FirstChild("title").GetAttribute("value"),
              "Wendral Secure Client");
    EXPECT_EQ(n[2].Attr("credential_prompt_header", "value"),
              "Please enter your username and password.");
    // The notice only tells the host to open the popup; this checks that the module records it as
    // open too.
    EXPECT_TRUE(Module().IsPopupOpen("credential_dialog"));
}

TEST_F(PromptLayoutTest, EmptyMessageGivesNoStatusLabelButAnEmptyHeader)
{
    PromptDesc prompt = LoginPrompt();
    // Only the text goes; the entries stay, so the same three notices are still expected.
    prompt.message.clear();
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_FALSE(n[0].Has("simple_status"));
    // Attr also returns an empty string for an attribute that is absent, so HasAttr is needed to
    // show that the header has a value and that the value is empty.
    EXPECT_TRUE(n[2].HasAttr("credential_prompt_header", "value"));
    EXPECT_EQ(n[2].Attr("credential_prompt_header", "value"), "");
}

TEST_F(PromptLayoutTest, TitleNamesTheConnectHostOnceADefaultHostIsKnown)
{
    // A client that reports no connect host leaves the title without a separator.
    const struct
    {
        const wchar_t* connectHost;
        const char* title;
    } cases[] = {{L"gw.vpn.example", "Wendral Secure Client | gw.vpn.example"},
                 {L"", "Wendral Secure Client"}};
    // The host must be known before the first prompt, and the notices this setup causes are taken
    // out so that they don't mix with those of the prompts.
    Sim().SetHostNames({L"vpn.example"});
    Sim().InjectDefaultHost(L"vpn.example");
    Settle();
    TakeNotices();
    // Both cases run in one module, so the second also shows that the title is built anew for each
    // prompt: the empty host must leave no trace of gw.vpn.example.
    for (const auto& c : cases)
    {
        Sim().SetConnectHost(c.connectHost);
        const NoticeView popup = ShowCredentialPopup(LoginPrompt());
        EXPECT_EQ(popup.Root().FirstChild("popup").FirstChild("title").GetAttribute("value"),
                  c.title);
    }
}

TEST_F(PromptLayoutTest, NetworkAccessEntryBecomesTheSubstatus)
{
    PromptDesc prompt = LoginPrompt();
    // The text is passed as the entry's label, not its value, and it is expected on the status
    // notice, n[0], rather than in the popup.
    prompt.entries.push_back(
        Field(L"net_access", L"Network access: restricted", PromptEntryType::Label));
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].Attr("simple_substatus_full", "value"), "Network access: restricted");
}

// ---- the entry-type table ---------------------------------------------------------------

struct EntryCase
{
    // The raw number of the entry type. The test body gives 2 and 3 extra checks, as the text area
    // and the choice list.
    int type;
    const char* element;   // control with the prompt name as id; "" for none
    bool label;            // a "<name>_lbl" label row
    bool inFieldList;      // returned with the submit
    const char* maxlength; // null when not set
    // When true, the control must carry an OnPressEnter handler with the field list, and the
    // module must know that handler as a submit.
    bool submitOnEnter;
};

class EntryTypeTest : public PromptFixture, public ::testing::WithParamInterface<EntryCase>
{
};

// The prompt holds a single entry named f, so the submit list is either "f" or empty, and each
// attribute found can only come from the type under test.
TEST_P(EntryTypeTest, EntryTypeDecidesControlLabelAndFieldList)
{
    const EntryCase& c = GetParam();
    PromptDesc prompt = LoginPrompt();
    // The choice list starts on "b", one of the options set below; the other types start empty.
    PromptEntryDesc entry = Field(L"f", L"Label F", c.type, c.type == 3 ? L"b" : L"");
    // A banner shows its value, not its label, so it needs a text to look for later.
    if (c.type == 2)
    {
        entry.value = L"Authorised use only.";
    }
    // Options are set for every type, but only type 3 is expected to turn them into items.
    entry.options = {L"a", L"b"};
    prompt.entries = {entry};
    const NoticeView popup = ShowCredentialPopup(prompt);

    EXPECT_EQ(ElementName(popup, "f"), c.element);
    EXPECT_EQ(popup.Has("f_lbl"), c.label);
    if (c.label)
    {
        EXPECT_EQ(popup.Attr("f_lbl", "value"), "Label F");
        EXPECT_EQ(popup.Attr("f_lbl", "disabled"), "false");
        EXPECT_EQ(popup.Attr("f_lbl", "hidden"), "false");
    }
    // An empty result covers both an empty list and a missing attribute, so types outside the
    // field list may produce either.
    EXPECT_EQ(popup.Attr("credential_ok_btn", "OnPressID"), c.inFieldList ? "f" : "");
    // Only types 0 and 1 have a maxlength in the table. They are also the ones whose label is
    // repeated as the audible text.
    if (c.maxlength)
    {
        EXPECT_EQ(popup.Attr("f", "maxlength"), c.maxlength);
        EXPECT_EQ(popup.Attr("f", "audible"), "Label F");
    }
    // The handler is checked on both sides: the popup must name it and the module must recognise
    // it, or the event that the host sends back would find no control.
    if (c.submitOnEnter)
    {
        EXPECT_EQ(popup.Attr("f", "OnPressEnter"), "f_OnPressEnter");
        EXPECT_EQ(popup.Attr("f", "OnPressEnterID"), "f");
        EXPECT_EQ(Module().LookupControl("f_OnPressEnter"), ControlKind::PromptSubmit);
    }
    else
    {
        EXPECT_FALSE(popup.HasAttr("f", "OnPressEnter"));
        EXPECT_EQ(Module().LookupControl("f_OnPressEnter"), ControlKind::UnknownControl);
    }
    if (c.type == 2)
    {
        EXPECT_EQ(popup.Attr("f", "disabled"), "true");
        EXPECT_EQ(popup.Attr("f", "value"), "Authorised use only.");
    }
    if (c.type == 3)
    {
        EXPECT_EQ(popup.Attr("f", "editable"), "false");
        // One item is expected for each of the two options.
        EXPECT_EQ(popup.ChildNames("f"), (std::vector<std::string>{"comboitem", "comboitem"}));
        // The group flag isn't touched here, yet the only choice list still gets a selection
        // handler registered as GroupSelect.
        EXPECT_EQ(popup.Attr("f", "OnSelect"), "f_OnSelect");
        EXPECT_EQ(popup.Attr("f", "OnSelectID"), "f");
        EXPECT_EQ(Module().LookupControl("f_OnSelect"), ControlKind::GroupSelect);
    }
}

// Types 0, 1 and 3 give a control, a label and a place in the submit list. Type 2 gives a control
// alone, and types 4 to 6 a label alone. Type 7 is the odd one: nothing shows in the credential
// popup, but its id is still submitted, as with the sso entry in the field list test below.
INSTANTIATE_TEST_SUITE_P(AllTypes, EntryTypeTest,
                         ::testing::Values(EntryCase{0, "textbox", true, true, "32", true},
                                           EntryCase{1, "passwordbox", true, true, "40", true},
                                           EntryCase{2, "textarea", false, false, nullptr, false},
                                           EntryCase{3, "combobox", true, true, nullptr, false},
                                           EntryCase{4, "", true, false, nullptr, false},
                                           EntryCase{5, "", true, false, nullptr, false},
                                           EntryCase{6, "", true, false, nullptr, false},
                                           EntryCase{7, "", false, true, nullptr, false}));

TEST_F(PromptLayoutTest, FieldListNamesEveryFieldInEntryOrderAndRowsFollowTheEntries)
{
    PromptDesc prompt;
    prompt.message = L"Sign in";
    prompt.submit = L"Sign In";
    PromptEntryDesc group = Field(L"group_list", L"Group:", PromptEntryType::Choice, L"Staff");
    group.options = {L"Staff", L"Guests"};
    group.group = true;
    // The banner stands third on purpose, between two fields: its row must move down to just above
    // the buttons while the other rows keep the entry order.
    prompt.entries = {Field(L"username", L"Username:", PromptEntryType::Text),
                      Field(L"password", L"Password:", PromptEntryType::Password),
                      Field(L"notice", L"", PromptEntryType::Banner, L"Be nice."),
                      group,
                      Field(L"info", L"Read this.", PromptEntryType::Label),
                      WebSignOn(L"sso")};
    const NoticeView popup = ShowCredentialPopup(prompt);

    // Of the six entries, the banner and the plain label drop out. The sso entry stays in although
    // it has no control in this popup.
    const std::string list = "username,password,group_list,sso";
    EXPECT_EQ(popup.Attr("credential_ok_btn", "OnPressID"), list);
    EXPECT_EQ(popup.Attr("username", "OnPressEnterID"), list);
    EXPECT_EQ(popup.Attr("password", "OnPressEnterID"), list);
    EXPECT_EQ(popup.Attr("group_list", "OnSelectID"), list);
    EXPECT_FALSE(popup.Has("sso"));
    // Cancel sends no field values, so it must not carry a list.
    EXPECT_FALSE(popup.HasAttr("credential_cancel_btn", "OnPressID"));

    // Each inner list is one layout row. A label shares the row of its field, and the sso entry
    // leaves no row at all.
    const std::vector<std::vector<std::string>> expected = {
        {"credential_prompt_header"},
        {"username_lbl", "username"},
        {"password_lbl", "password"},
        {"group_list_lbl", "group_list"},
        {"info_lbl"},
        {"notice"},
        {"credential_ok_btn", "credential_cancel_btn"}};
    EXPECT_EQ(Rows(popup), expected);
    // The close control sits in the popup itself, outside the layout.
    std::vector<std::string> popupChildren;
    // Rows covers only the layout, so the direct children of the popup are walked here to find
    // what sits beside it.
    for (XmlNode c = popup.Root().FirstChild("popup").FirstChild(); !c.IsNull();
         c = c.NextSibling())
    {
        popupChildren.push_back(c.GetName());
    }
    EXPECT_EQ(popupChildren, (std::vector<std::string>{"title", "layout", "closebutton"}));

    EXPECT_EQ(Module().LookupControl("credential_ok_btn_OnPress"), ControlKind::PromptSubmit);
    EXPECT_EQ(Module().LookupControl("credential_cancel_btn_OnPress"), ControlKind::PromptCancel);
    // Closing the window must act like the Cancel button, so both handlers map to the same control
    // kind.
    EXPECT_EQ(Module().LookupControl("credential_close_OnClose"), ControlKind::PromptCancel);
    EXPECT_EQ(Module().LookupControl("group_list_OnSelect"), ControlKind::GroupSelect);
    EXPECT_EQ(popup.Attr("credential_ok_btn", "label"), "Sign In");
    EXPECT_EQ(popup.Attr("credential_cancel_btn", "label"), "Cancel");
}

TEST_F(PromptLayoutTest, DisabledAndHiddenEntriesAreMarkedOnLabelAndField)
{
    PromptDesc prompt = LoginPrompt();
    // In LoginPrompt entry 0 is the username and entry 1 the password. Each gets a different flag,
    // so the checks also show that disabled doesn't imply hidden, nor hidden disabled.
    prompt.entries[0]->enabled = false;
    prompt.entries[1]->visible = false;
    const NoticeView popup = ShowCredentialPopup(prompt);
    ExpectAttributes(popup, {{"username_lbl", "disabled", "true"},
                             {"username", "disabled", "true"},
                             {"username", "hidden", "false"},
                             {"password_lbl", "hidden", "true"},
                             {"password", "hidden", "true"},
                             {"password", "disabled", "false"}});
}

// ---- focus -------------------------------------------------------------------------------

struct FocusCase
{
    const wchar_t* user;
    const wchar_t* password;
    // The id of the field that must get the focus; the empty string matches neither id, so then no
    // field may have it.
    const char* focused; // "" for none
};

class FocusTest : public PromptFixture, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P(FocusTest, FirstEmptyFieldTakesTheFocus)
{
    const FocusCase& c = GetParam();
    PromptDesc prompt = LoginPrompt();
    PromptEntryDesc group = Field(L"group_list", L"Group:", PromptEntryType::Choice);
    group.options = {L"A"};
    // The group list comes first and has no value, so a rule that simply took the first empty
    // entry would pick it. That makes the combobox check below meaningful.
    prompt.entries = {group, Field(L"username", L"Username:", PromptEntryType::Text, c.user),
                      Field(L"password", L"Password:", PromptEntryType::Password, c.password)};
    const NoticeView popup = ShowCredentialPopup(prompt);
    EXPECT_FALSE(popup.HasAttr("group_list", "focus")) << "a combobox never takes the focus";
    for (const char* id : {"username", "password"})
    {
        // Compares presence with expectation both ways, so a focus on the wrong field fails as
        // well as a missing one.
        EXPECT_EQ(popup.HasAttr(id, "focus"), std::string(id) == c.focused) << id;
    }
    if (*c.focused)
    {
        EXPECT_EQ(popup.Attr(c.focused, "focus"), "true");
    }
}

// With both empty the username wins, being first. With "bob" filled in, the password is next. With
// both filled nothing is focused: a prefilled password counts as filled even though its value is
// withheld from the host.
INSTANTIATE_TEST_SUITE_P(Fields, FocusTest,
                         ::testing::Values(FocusCase{L"", L"", "username"},
                                           FocusCase{L"bob", L"", "password"},
                                           FocusCase{L"bob", L"Pr3f1lled!", ""}));

TEST_F(PromptLayoutTest, PasswordHeldByTheApiIsNeverSentToTheHost)
{
    PromptDesc prompt = LoginPrompt();
    prompt.entries[1]->value = L"Pr3f1lled!";
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    const NoticeView* popup = FindPopup(n, "credential_dialog");
    ASSERT_NE(popup, nullptr);
    // The field is still shown, but empty; the user gets no hint that the API already holds a
    // value.
    EXPECT_EQ(popup->Attr("password", "value"), "");
    // The full text of each notice is searched, not just the password control, so a leak into a
    // status, tooltip or label would be caught too.
    for (const NoticeView& v : n)
    {
        EXPECT_EQ(v.Text().find("Pr3f1lled!"), std::string::npos);
    }
}

TEST_F(PromptLayoutTest, ChoiceSelectsOnlyTheExactlyEqualOption)
{
    PromptDesc prompt = LoginPrompt();
    PromptEntryDesc exact = Field(L"exact", L"Exact:", PromptEntryType::Choice, L"Beta");
    exact.options = {L"Alpha", L"Beta"};
    // Differs from the option "Beta" only in its first letter's case. The expected result is no
    // selection at all, not a fall back to the first option.
    PromptEntryDesc caseOnly = Field(L"case_only", L"Case:", PromptEntryType::Choice, L"beta");
    caseOnly.options = {L"Alpha", L"Beta"};
    // The order matters for the handler checks at the end: case_only is last, so it is the list
    // that gets OnSelect.
    prompt.entries = {exact, caseOnly};
    const NoticeView popup = ShowCredentialPopup(prompt);

    auto selected = [&popup](const char* id)
    {
        std::vector<std::string> labels;
        for (XmlNode item = popup.Control(id).FirstChild("comboitem"); !item.IsNull();
             item = item.NextSibling())
        {
            if (item.GetAttribute("selected") == "true")
            {
                labels.push_back(item.GetAttribute("label"));
            }
        }
        return labels;
    };
    EXPECT_EQ(selected("exact"), (std::vector<std::string>{"Beta"}));
    EXPECT_TRUE(selected("case_only").empty());
    // Only the last choice list reports selections.
    EXPECT_FALSE(popup.HasAttr("exact", "OnSelect"));
    EXPECT_EQ(popup.Attr("case_only", "OnSelect"), "case_only_OnSelect");
}

// ---- buttons -------------------------------------------------------------------------------

struct OkLabelCase
{
    const wchar_t* submit;
    bool withEntries;
    const char* label;
};

class OkLabelTest : public PromptFixture, public ::testing::WithParamInterface<OkLabelCase>
{
};

TEST_P(OkLabelTest, OkButtonLabel)
{
    const OkLabelCase& c = GetParam();
    PromptDesc prompt = LoginPrompt();
    prompt.submit = c.submit;
    if (!c.withEntries)
    {
        // Without entries the dialog still appears and still has an OK button, but the submit text
        // of the prompt is ignored.
        prompt.entries.clear();
    }
    const NoticeView popup = ShowCredentialPopup(prompt);
    EXPECT_EQ(popup.Attr("credential_ok_btn", "label"), c.label);
}

// A submit text is used as the label only if the prompt has entries and the text is neither empty
// nor "Connect". So "Sign In" stays "Sign In" with entries and becomes "OK" without them.
INSTANTIATE_TEST_SUITE_P(Labels, OkLabelTest,
                         ::testing::Values(OkLabelCase{L"Connect", true, "OK"},
                                           OkLabelCase{L"Sign In", true, "Sign In"},
                                           OkLabelCase{L"Sign In", false, "OK"},
                                           OkLabelCase{L"", true, "OK"}));

struct SuppressCase
{
    int type;
    bool withEntry;
    bool enrollmentCA;
    int authError;
    bool autoSubmit;
    bool suppressed;
};

// Needs no module or simulator, because the rule depends only on the ConnectPromptInfo passed in.
class SuppressedSubmitTest : public ::testing::TestWithParam<SuppressCase>
{
};

TEST_P(SuppressedSubmitTest, SubmitButtonSuppression)
{
    const SuppressCase& c = GetParam();
    ConnectPromptInfo info;
    info.SetType(c.type);
    info.SetEnrollmentCA(c.enrollmentCA);
    info.SetAuthenticationError(c.authError);
    info.SetAutoSubmit(c.autoSubmit);
    if (c.withEntry)
    {
        info.AddEntry(PromptEntry(L"username", L"Username:", PromptEntryType::Text, L""));
    }
    EXPECT_EQ(isSubmitButtonSuppressed(info), c.suppressed);
}

// The first row meets three conditions together: no entry, enrolment CA set and error 86. The next
// three rows each break one of them, and the button comes back. Row five shows that automatic
// submit is enough by itself, and the last two that type 5 is enough while type 6 is not.
INSTANTIATE_TEST_SUITE_P(Rules, SuppressedSubmitTest,
                         ::testing::Values(SuppressCase{0, false, true, 86, false, true},
                                           SuppressCase{0, true, true, 86, false, false},
                                           SuppressCase{0, false, false, 86, false, false},
                                           SuppressCase{0, false, true, 85, false, false},
                                           SuppressCase{0, true, false, 0, true, true},
                                           SuppressCase{5, true, false, 0, false, true},
                                           SuppressCase{6, true, false, 0, false, false}));

TEST_F(PromptLayoutTest, EnrolmentOnlyPromptOffersCertificateButNoOk)
{
    PromptDesc prompt;
    prompt.message = L"A certificate is needed.";
    prompt.enrollmentCA = true;
    // Together with the CA flag and the empty entry list, this is what removes the OK button. All
    // three are needed.
    prompt.authError = AuthenticationError::EnrollOnly;
    const NoticeView popup = ShowCredentialPopup(prompt);
    EXPECT_FALSE(popup.Has("credential_ok_btn"));
    EXPECT_EQ(popup.Attr("credential_cert_btn", "label"), "Get Certificate");
    // There are no fields to send, so the button has a handler but no list.
    EXPECT_FALSE(popup.HasAttr("credential_cert_btn", "OnPressID"));
    EXPECT_EQ(Module().LookupControl("credential_cert_btn_OnPress"),
              ControlKind::PromptEnrollCertificate);
    // The certificate button takes the place of OK in the last row, to the left of Cancel.
    EXPECT_EQ(Rows(popup).back(),
              (std::vector<std::string>{"credential_cert_btn", "credential_cancel_btn"}));
}

TEST_F(PromptLayoutTest, CancelReadsIgnoreInOperatingMode40)
{
    // Must be set before the prompt is shown, since the label is fixed when the popup is built.
    Sim().SetOperatingModes(OperatingMode::CancelIgnores);
    const NoticeView popup = ShowCredentialPopup(LoginPrompt());
    EXPECT_EQ(popup.Attr("credential_cancel_btn", "label"), "Ignore");
}

// ---- unusual entry lists -----------------------------------------------------------------

TEST_F(PromptLayoutTest, SecondBannerReplacesTheFirstWithOneWarning)
{
    PromptDesc prompt = LoginPrompt();
    // The text field between the banners shows that they needn't be adjacent for the second to
    // replace the first.
    prompt.entries = {Field(L"banner1", L"", PromptEntryType::Banner, L"first"),
                      Field(L"username", L"User:", PromptEntryType::Text),
                      Field(L"banner2", L"", PromptEntryType::Banner, L"second")};
    const NoticeView popup = ShowCredentialPopup(prompt);
    // Two banners give one warning, so the first is accepted silently and only the second is
    // reported.
    EXPECT_EQ(CountLog("Unexpected: more than one Banner PromptEntry in ConnectPromptInfo."), 1);
    EXPECT_FALSE(popup.Has("banner1"));
    EXPECT_EQ(popup.Attr("banner2", "value"), "second");
    const std::vector<std::vector<std::string>> rows = Rows(popup);
    // Guards the index below: with fewer than two rows the unsigned subtraction would wrap around.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], (std::vector<std::string>{"banner2"}));
}

TEST_F(PromptLayoutTest, DuplicateNamesShareOneControl)
{
    PromptDesc prompt = LoginPrompt();
    prompt.entries = {Field(L"user", L"First:", PromptEntryType::Text, L"a"),
                      Field(L"user", L"Second:", PromptEntryType::Text, L"b")};
    const NoticeView popup = ShowCredentialPopup(prompt);
    // The second entry still opens a row, but its controls already exist in the first one, so its
    // own row stays empty.
    const std::vector<std::vector<std::string>> expected = {
        {"credential_prompt_header"},
        {"user_lbl", "user"},
        {},
        {"credential_ok_btn", "credential_cancel_btn"}};
    EXPECT_EQ(Rows(popup), expected);
    // The later entry overwrites the label and value of the shared control, so "Second:" and "b"
    // win over "First:" and "a".
    EXPECT_EQ(popup.Attr("user_lbl", "value"), "Second:");
    EXPECT_EQ(popup.Attr("user", "value"), "b");
    // The list is built for each entry, not for each control, so a repeated name is repeated here.
    EXPECT_EQ(popup.Attr("credential_ok_btn", "OnPressID"), "user,user");
}

TEST_F(PromptLayoutTest, NullEntriesAreSkippedWithAWarning)
{
    PromptDesc prompt = LoginPrompt();
    // Placed between the two fields, so the check of the list also shows that entries after the
    // null are still handled.
    prompt.entries.insert(prompt.entries.begin() + 1, std::nullopt);
    const NoticeView popup = ShowCredentialPopup(prompt);
    EXPECT_EQ(popup.Attr("credential_ok_btn", "OnPressID"), "username,password");
    int warnings = 0;
    for (const LogRecord& r : Logs())
    {
        // Matching the function as well as the text keeps the count to the layout step, should the
        // same message be logged from elsewhere.
        if (r.message == NULL_ENTRY && r.function == "CVpnQuorlin::PopulatePromptLayout")
        {
            EXPECT_EQ(r.importance, 'W');
            EXPECT_EQ(r.source, "vpn/Quorlin/Quorlin");
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 1);
}

// ---- status-only prompts and automatic submits -------------------------------------------

struct ActionStateCase
{
    int state;
    const char* disabled; // "" for not set
};

class StatusOnlyTest : public PromptFixture, public ::testing::WithParamInterface<ActionStateCase>
{
};

TEST_P(StatusOnlyTest, StatusOnlyPromptSendsOnlyTheStatusNotice)
{
    PromptDesc prompt;
    prompt.type = ConnectPromptType::StatusOnly;
    prompt.message = L"Contacting the gateway...";
    prompt.actionState = GetParam().state;
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    // One notice means that neither the headend update nor a popup follows, unlike a credential
    // prompt.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].Attr("simple_status", "value"), "Contacting the gateway...");
    // A login prompt sets the root state to "Attention"; a status-only prompt leaves it unset.
    EXPECT_EQ(n[0].RootAttr("state"), "");
    const std::string disabled = GetParam().disabled;
    // Presence is checked apart from the value, because an absent attribute and an empty one read
    // the same through Attr.
    EXPECT_EQ(n[0].HasAttr("simple_action_btn", "disabled"), !disabled.empty());
    EXPECT_EQ(n[0].Attr("simple_action_btn", "disabled"), disabled);
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));
}

// State 1 enables the button and 2 disables it; 0 must leave the attribute out, so the notice says
// nothing about the button.
INSTANTIATE_TEST_SUITE_P(ActionStates, StatusOnlyTest,
                         ::testing::Values(ActionStateCase{1, "false"}, ActionStateCase{2, "true"},
                                           ActionStateCase{0, ""}));

TEST_F(PromptLayoutTest, StatusOnlyPromptShowsTheDialogInOperatingMode40)
{
    Sim().SetOperatingModes(OperatingMode::CancelIgnores);
    PromptDesc prompt = LoginPrompt();
    prompt.type = ConnectPromptType::StatusOnly;
    // In the table above state 1 gives "false". Here the dialog is shown, so the button must be
    // disabled all the same, which proves that the open dialog overrides the action state.
    prompt.actionState = 1;
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(n[0].Attr("simple_action_btn", "disabled"), "true");
    EXPECT_NE(FindPopup(n, "credential_dialog"), nullptr);
}

TEST_F(PromptLayoutTest, AutoSubmitPromptIsShownDisabledAndSubmitted)
{
    PromptDesc prompt = LoginPrompt();
    prompt.autoSubmit = true;
    prompt.entries[0]->value = L"bob";
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    // Status, headend and popup as usual, then a fourth notice that disables the controls of the
    // popup just sent.
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[2].PopupAttr("id"), "credential_dialog");
    // An automatic submit suppresses OK from the start, so the update that follows must not
    // mention it either.
    EXPECT_FALSE(n[2].Has("credential_ok_btn"));
    EXPECT_EQ(n[3].Type(), "update");
    for (const char* id :
         {"username_lbl", "username", "password_lbl", "password", "credential_cancel_btn"})
    {
        EXPECT_EQ(n[3].Attr(id, "disabled"), "true") << id;
    }
    // The update repeats each control under its own element name, so the password must still be a
    // passwordbox here.
    EXPECT_EQ(ElementName(n[3], "password"), "passwordbox");
    EXPECT_FALSE(n[3].Has("credential_ok_btn"));
    EXPECT_FALSE(n[3].Has("credential_cert_btn"));
    // No event was sent by the test, so this submit comes from the module itself and carries the
    // value the prompt arrived with.
    const std::vector<ApiCall> submits = CallsNamed(TakeCalls(), "UserSubmit");
    ASSERT_EQ(submits.size(), 1u);
    EXPECT_EQ(EntryValue(submits[0], "username"), "bob");
}

// ---- web sign-on -----------------------------------------------------------------------------

TEST_F(PromptLayoutTest, CookieSignOnWithOnlyABrowserEntryShowsOnlyTheBrowser)
{
    PromptDesc prompt;
    prompt.type = ConnectPromptType::BrowserCookie;
    prompt.message = L"Sign in with your identity provider.";
    // With nothing for the user to type, the credential dialog is left out and the browser popup
    // takes the third place.
    prompt.entries = {WebSignOn(L"sso")};
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_EQ(FindPopup(n, "credential_dialog"), nullptr);
    for (const NoticeView& v : n)
    {
        EXPECT_FALSE(v.Has("credential_ok_btn"));
    }
    const NoticeView& b = n[2];
    EXPECT_EQ(b.PopupAttr("id"), "browser_dialog");
    EXPECT_EQ(b.PopupAttr("type"), "browser_plugin");
    // The position refers to the credential dialog even though that dialog isn't shown in this
    // case.
    EXPECT_EQ(b.PopupAttr("positionrelativeto"), "credential_dialog");
    EXPECT_EQ(b.PopupAttr("show"), "true");
    EXPECT_EQ(b.Root().FirstChild("popup").FirstChild("title").GetAttribute("value"),
              "Wendral Secure Client - Sign In");
    EXPECT_EQ(ElementName(b, "sso"), "webbrowser");
    ExpectAttributes(b, {{"sso", "start_url", "https://idp.example/start"},
                         {"sso", "final_url", "https://idp.example/done"},
                         {"sso", "client_cert_req_ignored_fqdns", "a.example,b.example"},
                         {"sso", "focus", "true"},
                         {"sso", "is_external", "false"},
                         {"sso", "cookie_name", "session"},
                         {"sso", "error_cookie_name", "session_error"},
                         {"sso", "operation", "browse_for_cookie"}});
    // The timeout belongs to the hidden browser; a visible one leaves the user as long as needed.
    EXPECT_FALSE(b.HasAttr("sso", "operation_timeout"));
    ExpectAttributes(b, {{"sso", "user_agent", "QuorlinAgent/1"},
                         {"sso", "OnError", "sso_OnError"},
                         {"sso", "OnErrorID", "sso"},
                         {"sso", "OnPress", "sso_OnPress"},
                         {"sso", "OnPressID", "sso"}});
    EXPECT_TRUE(b.Has("browser_close_btn"));
    EXPECT_EQ(Module().LookupControl("sso_OnError"), ControlKind::BrowserError);
    // The browser reports its result through OnPress, which is handled as a submit just like the
    // OK button.
    EXPECT_EQ(Module().LookupControl("sso_OnPress"), ControlKind::PromptSubmit);
    EXPECT_EQ(Module().LookupControl("browser_close_btn_OnClose"), ControlKind::PromptCancel);
    EXPECT_TRUE(Module().IsPopupOpen("browser_dialog"));
    EXPECT_FALSE(Module().IsPopupOpen("credential_dialog"));
}

TEST_F(PromptLayoutTest, HiddenBrowserSignOnWithAUserFieldShowsBothPopups)
{
    PromptDesc prompt;
    prompt.type = ConnectPromptType::BrowserHidden;
    prompt.message = L"Sign in.";
    PromptEntryDesc sso = WebSignOn(L"sso");
    // An empty user agent must drop the attribute altogether, not send it empty.
    sso.sso->userAgent.clear();
    prompt.entries = {Field(L"username", L"Username:", PromptEntryType::Text), sso};
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    // The user field calls for the credential dialog, so both popups are sent, the credential
    // dialog first.
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n[2].PopupAttr("id"), "credential_dialog");
    EXPECT_EQ(n[2].Attr("credential_ok_btn", "OnPressID"), "username,sso");
    EXPECT_FALSE(n[2].Has("sso"));
    const NoticeView& b = n[3];
    EXPECT_EQ(b.PopupAttr("id"), "browser_dialog");
    // The browser popup is still sent and built in full, but the host is told to keep it out of
    // sight.
    EXPECT_EQ(b.PopupAttr("show"), "false");
    EXPECT_EQ(b.PopupAttr("positionrelativeto"), "credential_dialog");
    // The hidden type uses the plain browse operation with a timeout and no cookie names, where
    // the cookie type uses browse_for_cookie.
    EXPECT_EQ(b.Attr("sso", "operation"), "browse");
    EXPECT_EQ(b.Attr("sso", "operation_timeout"), "90");
    EXPECT_FALSE(b.HasAttr("sso", "cookie_name"));
    EXPECT_FALSE(b.HasAttr("sso", "user_agent"));
    // The browser carries the same list as OK, so its result is submitted together with the
    // username from the other popup.
    EXPECT_EQ(b.Attr("sso", "OnPressID"), "username,sso");
}

TEST_F(PromptLayoutTest, BrowserPopupOnlyForWebSignOnPromptTypes)
{
    PromptDesc prompt = LoginPrompt();
    // The entry alone must not open a browser; the type of the prompt decides that.
    prompt.entries.push_back(WebSignOn(L"sso"));
    const std::vector<NoticeView> n = ShowPrompt(prompt);
    EXPECT_EQ(FindPopup(n, "browser_dialog"), nullptr);
    EXPECT_NE(FindPopup(n, "credential_dialog"), nullptr);
}

TEST_F(PromptLayoutTest, BrowserLayoutRefusesOtherPromptTypes)
{
    ConnectPromptInfo info;
    info.SetType(0);
    info.AddEntry(PromptEntry(L"sso", L"", PromptEntryType::WebSignOn, L""));
    XmlUINotice notice(NoticeType::Popup);
    // A snapshot of the untouched notice, so the comparison at the end catches any element or
    // attribute added before the refusal.
    const std::string before = notice.ToString();
    // Starts as true so that a reset to false on the refused path would be noticed.
    bool external = true;
    CVpnQuorlinTestAccess::PopulateBrowserPromptLayout(Module(), notice, info, external);
    EXPECT_TRUE(external) << "left untouched";
    EXPECT_EQ(notice.ToString(), before);
    EXPECT_TRUE(HasLog('E', "Invalid connect prompt type"));
}

struct ExternalCase
{
    // Becomes part of the test name, so it must be unique in the table and made of letters and
    // digits only.
    const char* name;
    bool external;
    std::vector<std::optional<PromptEntryDesc>> after; // entries after the web sign-on
    bool tileBecomesCancel;
};

class ExternalBrowserTest : public PromptFixture, public ::testing::WithParamInterface<ExternalCase>
{
};

TEST_P(ExternalBrowserTest, TileButtonCancelsOnlyWhenTheLastEntryIsAnExternalSignOn)
{
    const ExternalCase& c = GetParam();
    PromptDesc prompt;
    prompt.type = ConnectPromptType::BrowserCookie;
    prompt.submit = L"Connect";
    prompt.entries = {WebSignOn(L"sso", c.external)};
    // Whatever the case appends comes after the sign-on, so the sign-on is last only when nothing,
    // or only null entries, follows.
    prompt.entries.insert(prompt.entries.end(), c.after.begin(), c.after.end());
    const std::vector<NoticeView> n = ShowPrompt(prompt);

    int statusNotices = 0;
    const NoticeView* second = nullptr;
    for (const NoticeView& v : n)
    {
        // The headend notice is an update too, so the button is what singles out the status
        // notices. The first is the usual one; a second appears only to turn the tile button into
        // Cancel.
        if (v.Type() == "update" && v.Has("simple_action_btn"))
        {
            ++statusNotices;
            if (statusNotices == 2)
            {
                second = &v;
            }
        }
    }
    EXPECT_EQ(statusNotices, c.tileBecomesCancel ? 2 : 1);
    if (c.tileBecomesCancel)
    {
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Attr("simple_action_btn", "label"), "Cancel");
        // Enabled explicitly, because the button is the user's way to cancel while the external
        // browser is open.
        EXPECT_EQ(second->Attr("simple_action_btn", "disabled"), "false");
        ASSERT_FALSE(n.empty());
        EXPECT_EQ(n.back().PopupAttr("id"), "browser_dialog") << "browser popup comes last";
    }
    const NoticeView* browser = FindPopup(n, "browser_dialog");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Attr("sso", "is_external"), c.external ? "true" : "false");
}

// A banner after the external sign-on becomes the last entry and so the tile keeps its button. A
// null in the same place is skipped, leaving the sign-on as the last real entry, and the button
// does become Cancel.
INSTANTIATE_TEST_SUITE_P(
    LastEntryRule, ExternalBrowserTest,
    ::testing::Values(
        ExternalCase{"ExternalLast", true, {}, true}, ExternalCase{"Embedded", false, {}, false},
        ExternalCase{
            "ExternalThenBanner", true, {Field(L"b", L"", PromptEntryType::Banner, L"x")}, false},
        ExternalCase{"ExternalThenNull", true, {std::nullopt}, true}),
    [](const ::testing::TestParamInfo<ExternalCase>& p) { return p.param.name; });
} // namespace
