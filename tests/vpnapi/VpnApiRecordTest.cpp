// Recorded calls and observers, answers, prompts and their answers, preferences.
#include "tests/support/PromptBuilders.h"
#include "tests/vpnapi/TestClient.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
// Drives a test client against the process-wide simulator and checks both directions of the
// traffic. The fixture attaches the client and then clears the call log, so a test's own calls
// start at index 0. Answers, prompts and preferences are set up through Sim(), read back through
// the client's interface, and then compared with what Calls() recorded. Prompts take one more
// step: they are injected, and the client has to process its events before it holds them. Reset
// brackets each test because the simulator is a single shared instance.
VpnApiSim& Sim()
{
    return VpnApiSim::Instance();
}

using Args = std::vector<ApiCall::Arg>;

class VpnApiRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // State from an earlier test is wiped before the client attaches, since the simulator
        // outlives the fixture.
        Sim().Reset();
        ASSERT_TRUE(m_client.attach(ClientType::Gui, true, false));
        // attach is itself a recorded call. Without this line it would sit at index 0 and shift
        // the counts and indexes that the tests check.
        Sim().ClearCalls();
    }
    void TearDown() override
    {
        m_client.detach();
        Sim().Reset();
    }
    // Delivers a prompt and returns it (kept by the simulator).
    ConnectPromptInfo* Deliver(const PromptDesc& desc)
    {
        // InjectPrompt comes first, then ProcessEvents hands the prompt to the client, and only
        // then does LastPrompt have this prompt to return. The pointer belongs to the simulator,
        // so callers do not delete it.
        Sim().InjectPrompt(desc);
        m_client.ProcessEvents();
        return m_client.LastPrompt();
    }

    TestClient m_client;
};

TEST_F(VpnApiRecordTest, EveryChangingCallIsRecordedWithItsArgumentsAndObserved)
{
    // One row per call: what to do, the name it must be recorded under, and the recorded arguments
    // in the order they were passed.
    struct Case
    {
        // The call goes through ClientIfc and not TestClient, so default arguments come from the
        // interface's declaration. That is why disconnect() without an argument is expected in the
        // log as 0.
        std::function<void(ClientIfc&)> call;
        std::string name;
        Args args;
    };
    // The order matters at the end: detach comes before the last attach, so the client is attached
    // again for the questions that follow and for TearDown. The log must show the rows in this
    // same order, because the check below pairs them by index.
    const Case cases[] = {
        {[](ClientIfc& c) { EXPECT_TRUE(c.connect(L"h\u00e9.example")); },
         "connect",
         {std::string("h\xc3\xa9.example")}},
        {[](ClientIfc& c) { c.disconnect(1); }, "disconnect", {std::int64_t{1}}},
        {[](ClientIfc& c) { c.disconnect(); }, "disconnect", {std::int64_t{0}}},
        {[](ClientIfc& c) { c.cancel(); }, "cancel", {}},
        {[](ClientIfc& c) { c.UserSubmit(); }, "UserSubmit", {}},
        {[](ClientIfc& c) { EXPECT_TRUE(c.setNewTunnelGroup(L"Staff")); },
         "setNewTunnelGroup",
         {std::string("Staff")}},
        {[](ClientIfc& c) { c.setBannerResponse(false); }, "setBannerResponse", {false}},
        {[](ClientIfc& c) { c.setPreConnectReminderResponse(); },
         "setPreConnectReminderResponse",
         {}},
        {[](ClientIfc& c) { c.setCertBlockedResponse(true); }, "setCertBlockedResponse", {true}},
        {[](ClientIfc& c) { c.setCertWarningResponse(true, false); },
         "setCertWarningResponse",
         {true, false}},
        {[](ClientIfc& c) { EXPECT_TRUE(c.exportStats(L"out/s.txt")); },
         "exportStats",
         {std::string("out/s.txt")}},
        {[](ClientIfc& c) { c.resetStats(); }, "resetStats", {}},
        {[](ClientIfc& c) { EXPECT_FALSE(c.savePreferences(nullptr)); }, "savePreferences", {}},
        {[](ClientIfc& c) { c.detach(); }, "detach", {}},
        {[](ClientIfc& c) { EXPECT_TRUE(c.attach(ClientType::GuiStartBeforeLogon, false, true)); },
         "attach",
         {std::int64_t{1}, false, true}},
    };

    // Declared before the observer, as is the list, because the observer's lambda holds references
    // to both. Locals are destroyed in reverse order, so the guard goes first.
    std::mutex mutex;
    std::vector<std::string> observed;
    // The guard keeps the observer registered until Remove is called or the guard goes out of
    // scope.
    ObserverGuard observer(
        [&](const ApiCall& call)
        {
            std::lock_guard<std::mutex> lock(mutex);
            observed.push_back(call.name);
        });
    for (const Case& c : cases)
        c.call(m_client);
    // Questions are not recorded.
    m_client.isConnected();
    // The answers of these questions do not matter here. Had one of them been recorded, the size
    // check below would find more than the 15 rows of the table.
    m_client.getHostNames();
    m_client.getPreferences();

    const auto calls = Sim().Calls();
    // This has to be an ASSERT: the loop indexes cases and observed with positions taken from
    // calls, so a longer log would read past their ends.
    ASSERT_EQ(calls.size(), std::size(cases));
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(calls[i].name, cases[i].name);
        EXPECT_EQ(calls[i].args, cases[i].args);
        // Entries stay empty even for the UserSubmit row, since no prompt has been delivered in
        // this test.
        EXPECT_TRUE(calls[i].entries.empty());
        // Values stay empty even for savePreferences: a null argument makes the call return false,
        // yet the call itself is still recorded.
        EXPECT_TRUE(calls[i].values.empty());
        EXPECT_EQ(observed[i], cases[i].name);
    }

    // After Remove the next call may not reach the lambda: resetStats runs, but the observed list
    // keeps its 15 names.
    observer.Remove();
    m_client.resetStats();
    EXPECT_EQ(observed.size(), std::size(cases));
    Sim().ClearCalls();
    EXPECT_TRUE(Sim().Calls().empty());
}

TEST_F(VpnApiRecordTest, ObserversSurviveReset)
{
    int seen = 0;
    ObserverGuard observer([&](const ApiCall&) { ++seen; });
    // Reset clears the simulator's state but must leave registered observers in place, so cancel
    // is still seen exactly once afterwards.
    Sim().Reset();
    m_client.cancel();
    // The counter is read straight after cancel returns, so the test relies on observers being run
    // before the call comes back.
    EXPECT_EQ(seen, 1);
}

// Three stages: the answers of a fresh simulator, the answers after each setter, and the defaults
// again after Reset. The same client is used throughout and is not attached anew after the Reset.
TEST_F(VpnApiRecordTest, AnswersHaveDefaultsAndFollowTheirSetters)
{
    EXPECT_TRUE(m_client.isAvailable());
    EXPECT_TRUE(m_client.isVPNServiceAvailable());
    // The flag given to isConnected does not decide the answer here: true is passed while
    // disconnected and false while connected, and the result follows SetConnected both times.
    EXPECT_FALSE(m_client.isConnected(true));
    EXPECT_FALSE(m_client.isConnectRequestActive());
    EXPECT_FALSE(m_client.isOperatingMode(OperatingMode::CancelIgnores));
    EXPECT_TRUE(m_client.getHostNames().empty());
    EXPECT_EQ(m_client.getDefaultHostName(), L"");
    EXPECT_EQ(m_client.getConnectHost(), L"");
    EXPECT_EQ(m_client.getPreferences(), nullptr);
    EXPECT_TRUE(m_client.connect(L"a.example"));

    Sim().SetAvailable(false);
    Sim().SetServiceAvailable(false);
    Sim().SetConnected(true);
    Sim().SetConnectRequestActive(true);
    // Modes combine as bits. Both modes set here are answered with true on their own, and
    // UntrustedOverride, which is left out, stays false.
    Sim().SetOperatingModes(OperatingMode::CancelIgnores | OperatingMode::TrustedNetwork);
    // The names are deliberately out of alphabetical order: getHostNames must return them in the
    // order given, not sorted.
    Sim().SetHostNames({L"b.example", L"a.example"});
    Sim().SetDefaultHost(L"a.example");
    // Differs from the default host, so that a mix-up of the two getters would show.
    Sim().SetConnectHost(L"b.example");
    Sim().SetConnectResult(false);
    EXPECT_FALSE(m_client.isAvailable());
    EXPECT_FALSE(m_client.isVPNServiceAvailable());
    EXPECT_TRUE(m_client.isConnected(false));
    EXPECT_TRUE(m_client.isConnectRequestActive());
    EXPECT_TRUE(m_client.isOperatingMode(OperatingMode::CancelIgnores));
    EXPECT_TRUE(m_client.isOperatingMode(OperatingMode::TrustedNetwork));
    EXPECT_FALSE(m_client.isOperatingMode(OperatingMode::UntrustedOverride));
    EXPECT_EQ(m_client.getHostNames(), (std::vector<std::wstring>{L"b.example", L"a.example"}));
    EXPECT_EQ(m_client.getDefaultHostName(), L"a.example");
    EXPECT_EQ(m_client.getConnectHost(), L"b.example");
    // The host is one of the names set above, yet connect fails: the result comes from
    // SetConnectResult and not from a lookup in the host list.
    EXPECT_FALSE(m_client.connect(L"a.example"));

    Sim().Reset();
    EXPECT_TRUE(m_client.isAvailable());
    EXPECT_FALSE(m_client.isConnected());
    EXPECT_FALSE(m_client.isOperatingMode(OperatingMode::CancelIgnores));
    EXPECT_TRUE(m_client.getHostNames().empty());
    EXPECT_TRUE(m_client.connect(L"a.example"));
}

// Builds a prompt in which each field differs from what a blank one would plausibly hold, then
// reads it back through the client's getters. It also covers an empty slot in the entry list and a
// second prompt that follows the first.
TEST_F(VpnApiRecordTest, PromptIsBuiltWithNullEntriesAndWebSignOnAttributes)
{
    const PromptEntryDesc user =
        prompt_builders::Field(L"username", L"Username:", PromptEntryType::Text, L"bob");
    PromptEntryDesc group =
        prompt_builders::Field(L"group_list", L"Group:", PromptEntryType::Choice);
    group.options = {L"Staff", L"Guests"};
    group.enabled = false;
    group.group = true;
    PromptEntryDesc sso = prompt_builders::WebSignOn(L"sso", true);
    sso.visible = false;
    // Copied before the description is delivered, so the expected values come from the builder and
    // need no second list here. The optional is dereferenced unchecked, so WebSignOn has to fill
    // it.
    const PromptEntryBase::SingleAttributes attrs = *sso.sso;
    PromptDesc desc;
    desc.type = ConnectPromptType::BrowserCookie;
    desc.message = L"Sign in";
    desc.submit = L"Go";
    desc.authError = AuthenticationError::EnrollOnly;
    desc.enrollmentCA = true;
    desc.autoSubmit = true;
    desc.actionState = 2;
    // std::nullopt stands for a null entry. It keeps its place, so the group is found at index 2
    // and the web sign-on at index 3.
    desc.entries = {user, std::nullopt, group, sso};

    ConnectPromptInfo* p = Deliver(desc);
    ASSERT_NE(p, nullptr);
    // The getter returns the plain number of the enumeration value: BrowserCookie reads as 5 here,
    // and EnrollOnly below as 86.
    EXPECT_EQ(p->getConnectPromptType(), 5);
    EXPECT_EQ(p->getMessage(), L"Sign in");
    EXPECT_EQ(p->getSubmitButtonName(), L"Go");
    EXPECT_EQ(p->getAuthenticationError(), 86);
    EXPECT_TRUE(p->hasEnrollmentCA());
    EXPECT_TRUE(p->isAutoSubmit());
    EXPECT_EQ(p->getActionButtonState(), 2);
    const auto& list = p->getListPromptEntry();
    // The list keeps the null slot and has 4 elements, while countPromptEntry leaves it out and
    // gives 3. Code that loops up to the count would miss the last entry, and code that loops over
    // the list must test for null.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(p->countPromptEntry(), 3u);
    ASSERT_NE(list[0], nullptr);
    EXPECT_EQ(list[1], nullptr);
    ASSERT_NE(list[2], nullptr);
    ASSERT_NE(list[3], nullptr);
    EXPECT_EQ(list[0]->getPromptName(), L"username");
    EXPECT_EQ(list[0]->getPromptLabel(), L"Username:");
    EXPECT_EQ(list[0]->getPromptType(), 0);
    EXPECT_EQ(list[0]->getValue(), L"bob");
    // Nothing set these two on the user entry, so they show what the Field builder gives by
    // default; the group and the sign-on entry override one each.
    EXPECT_TRUE(list[0]->isVisible());
    EXPECT_TRUE(list[0]->isEnabled());
    EXPECT_EQ(list[2]->getValueOptions(), (std::vector<std::wstring>{L"Staff", L"Guests"}));
    EXPECT_FALSE(list[2]->isEnabled());
    EXPECT_TRUE(list[2]->isEntryGroup());
    EXPECT_FALSE(list[3]->isVisible());
    const auto& a = list[3]->getSingleAttributes();
    EXPECT_EQ(a.startUrl, attrs.startUrl);
    EXPECT_EQ(a.finalUrl, attrs.finalUrl);
    EXPECT_EQ(a.cookieName, attrs.cookieName);
    EXPECT_EQ(a.errorCookieName, attrs.errorCookieName);
    EXPECT_EQ(a.timeout, 90u);
    EXPECT_EQ(a.userAgent, attrs.userAgent);
    EXPECT_TRUE(a.externalBrowser);
    EXPECT_EQ(a.ignoredFqdns, attrs.ignoredFqdns);

    // Earlier prompts stay valid while the session lasts.
    PromptDesc next;
    next.message = L"Again";
    ConnectPromptInfo* q = Deliver(next);
    // Each prompt must be an object of its own. If the simulator reused the first one, p would now
    // read "Again" and its entries would be gone.
    ASSERT_NE(q, p);
    EXPECT_EQ(p->getMessage(), L"Sign in");
    EXPECT_EQ(p->getListPromptEntry()[0]->getValue(), L"bob");
}

// Answers given on the prompt object are logged like calls on the client. Reading them back is
// not, so three setters leave exactly three records in spite of the getters in between.
TEST_F(VpnApiRecordTest, PromptAnswersAreStoredAndRecorded)
{
    ConnectPromptInfo* p = Deliver(PromptDesc{});
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->getUseEnrollmentCA());
    EXPECT_FALSE(p->isCanceled());
    EXPECT_EQ(p->getResponseError(), 0);
    p->setUseEnrollmentCA(true);
    p->setCanceled(true);
    // A negative code must keep its sign on the way into the 64-bit argument; it is expected in
    // the log as -5.
    p->setResponseError(-5);
    EXPECT_TRUE(p->getUseEnrollmentCA());
    EXPECT_TRUE(p->isCanceled());
    EXPECT_EQ(p->getResponseError(), -5);

    const auto calls = Sim().Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "setUseEnrollmentCA");
    EXPECT_EQ(calls[0].args, Args{true});
    EXPECT_EQ(calls[1].name, "setCanceled");
    EXPECT_EQ(calls[1].args, Args{true});
    EXPECT_EQ(calls[2].name, "setResponseError");
    EXPECT_EQ(calls[2].args, Args{std::int64_t{-5}});
}

// Submits three times: with no prompt, with an edited prompt, and with a newer prompt left
// unedited. A record must hold the values the latest prompt had at that moment.
TEST_F(VpnApiRecordTest, UserSubmitRecordsTheValuesOfTheLatestPrompt)
{
    m_client.UserSubmit(); // no prompt yet
    PromptDesc desc;
    // The fields are filled by position, so a field added in the middle of PromptEntryDesc shifts
    // all the values after it here and in the entries below.
    PromptEntryDesc user{L"username", L"Username:", 0, L"", {}, true, true, false, std::nullopt};
    PromptEntryDesc password{L"password", L"Password:", 1,     L"",         {},
                             true,        true,         false, std::nullopt};
    PromptEntryDesc group{L"group", L"Group:", 3,     L"A",        {L"A", L"B"},
                          true,     true,      false, std::nullopt};
    desc.entries = {user, std::nullopt, password, group};
    ConnectPromptInfo* p = Deliver(desc);
    ASSERT_NE(p, nullptr);
    // Indexes count the null slot: name is 0, nothing is at 1, password is 2 and group is 3.
    p->getListPromptEntry()[0]->setValue(L"bob");
    // The password goes in as a SecureWString, while the other two entries take plain wide
    // strings.
    p->getListPromptEntry()[2]->setValue(SecureWString(L"s3cr\u00e9t"));
    p->getListPromptEntry()[3]->setValue(L"B");
    m_client.UserSubmit();

    PromptDesc other;
    other.entries = {
        PromptEntryDesc{L"answer", L"", 0, L"42", {}, true, true, false, std::nullopt}};
    Deliver(other);
    // Nothing was typed into this prompt, so the record must carry the value the prompt arrived
    // with, "42".
    m_client.UserSubmit();

    const auto calls = Sim().Calls();
    ASSERT_EQ(calls.size(), 3u);
    // A submit without a prompt is still logged, with no entries.
    EXPECT_TRUE(calls[0].entries.empty());
    ASSERT_EQ(calls[1].name, "UserSubmit");
    const auto& e = calls[1].entries;
    // The null slot is dropped from the record, so indexes move: the password, at 2 in the prompt,
    // is e[1] here, and the group, at 3, is e[2].
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "username");
    EXPECT_EQ(e[0].value, "bob");
    EXPECT_FALSE(e[0].secret);
    EXPECT_EQ(e[1].name, "password");
    EXPECT_EQ(e[1].value, "s3cr\xc3\xa9t");
    // The record keeps the password in readable form but marks it, so whoever prints recorded
    // calls can tell which values to hide.
    EXPECT_TRUE(e[1].secret);
    EXPECT_EQ(e[2].name, "group");
    // The value chosen by the user replaces the preset "A".
    EXPECT_EQ(e[2].value, "B");
    EXPECT_FALSE(e[2].secret);
    // One entry, not four: nothing of the earlier prompt is carried over into a later submit.
    ASSERT_EQ(calls[2].entries.size(), 1u);
    EXPECT_EQ(calls[2].entries[0].name, "answer");
    EXPECT_EQ(calls[2].entries[0].value, "42");
}

// Follows preferences through fetch, change, save and fetch again, with three special kinds in the
// list: an empty slot, a preference without a prompt entry, and one that refuses new values.
TEST_F(VpnApiRecordTest, PreferencesRoundTripWithNullEntriesAndRefusals)
{
    PreferenceDesc autoConnect;
    autoConnect.id = 1;
    autoConnect.name = L"AutoConnect";
    autoConnect.label = L"Connect on start";
    autoConnect.type = PromptEntryType::Checkbox;
    autoConnect.value = L"true";
    // Differs from value on purpose: the preference's own value and the value shown in its prompt
    // entry are separate, and the checks below expect "true" from the one and "false" from the
    // other.
    autoConnect.entryValue = L"false";
    autoConnect.enabled = false;
    PreferenceDesc bare;
    bare.id = 3;
    bare.value = L"x";
    // Makes getPromptEntry return null for this preference, so callers have to test the pointer
    // before they use it.
    bare.noEntry = true;
    bare.depth = 1;
    PreferenceDesc locked;
    locked.id = 4;
    locked.name = L"Mode";
    locked.type = PromptEntryType::Choice;
    locked.value = L"a";
    locked.options = {L"a", L"b"};
    // Setting this one must return false and leave "a" in place.
    locked.refuseSet = true;
    // An empty element in the list gives a null slot. That is different from passing std::nullopt
    // for the whole argument, as at the end of this test, which means there are no preferences at
    // all.
    Sim().SetPreferences(
        std::vector<std::optional<PreferenceDesc>>{autoConnect, std::nullopt, bare, locked});

    auto info = m_client.getPreferences();
    ASSERT_NE(info, nullptr);
    // Pairs of a preference and its depth. The pointers refer to objects inside info, as the
    // lookup by id further down confirms by returning the same address.
    std::vector<std::pair<Preference*, unsigned>> all;
    info->getAllPreferencesSorted(all);
    ASSERT_EQ(all.size(), 4u);
    ASSERT_NE(all[0].first, nullptr);
    EXPECT_EQ(all[1].first, nullptr);
    ASSERT_NE(all[2].first, nullptr);
    ASSERT_NE(all[3].first, nullptr);
    // The depth set on the description comes back as the second half of the pair.
    EXPECT_EQ(all[2].second, 1u);

    const Preference& a = *all[0].first;
    EXPECT_EQ(a.getPreferenceId(), 1u);
    EXPECT_EQ(a.getPreferenceValue(), L"true");
    ASSERT_NE(a.getPromptEntry(), nullptr);
    EXPECT_EQ(a.getPromptEntry()->getPromptName(), L"AutoConnect");
    EXPECT_EQ(a.getPromptEntry()->getPromptLabel(), L"Connect on start");
    EXPECT_EQ(a.getPromptEntry()->getPromptType(), 6);
    EXPECT_EQ(a.getPromptEntry()->getValue(), L"false");
    EXPECT_FALSE(a.getPromptEntry()->isEnabled());
    EXPECT_EQ(all[2].first->getPromptEntry(), nullptr);
    EXPECT_EQ(all[3].first->getPromptEntry()->getValueOptions(),
              (std::vector<std::wstring>{L"a", L"b"}));

    Preference* found = nullptr;
    EXPECT_TRUE(info->getPreference(4, found));
    EXPECT_EQ(found, all[3].first);
    // A failed lookup also sets the output pointer to null. It held the preference with id 4
    // before, so a caller cannot go on using a stale result.
    EXPECT_FALSE(info->getPreference(99, found));
    EXPECT_EQ(found, nullptr);

    // Changes the copy held by info and nothing else until savePreferences is called.
    EXPECT_TRUE(all[0].first->setPreferenceValue(L"false"));
    EXPECT_FALSE(all[3].first->setPreferenceValue(L"b"));
    EXPECT_EQ(all[3].first->getPreferenceValue(), L"a");

    // Every fetch is a fresh copy: unsaved changes do not show.
    auto unsaved = m_client.getPreferences();
    ASSERT_NE(unsaved, info);
    Preference* copy = nullptr;
    ASSERT_TRUE(unsaved->getPreference(1, copy));
    EXPECT_EQ(copy->getPreferenceValue(), L"true");

    EXPECT_TRUE(m_client.savePreferences(info));
    const auto calls = Sim().Calls();
    // Fetching, looking up and setting values leave no record; the save is the single call in the
    // log.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "savePreferences");
    // The null slot is skipped, and the refused change is absent: id 1 has the new "false", id 3
    // its untouched "x", and id 4 still "a".
    EXPECT_EQ(calls[0].values, (std::vector<std::pair<std::uint32_t, std::string>>{
                                   {1, "false"}, {3, "x"}, {4, "a"}}));
    // The simulator's own store must agree with the record, here with the values as wide strings.
    EXPECT_EQ(Sim().PreferenceValues(), (std::vector<std::pair<std::uint32_t, std::wstring>>{
                                            {1, L"false"}, {3, L"x"}, {4, L"a"}}));
    auto saved = m_client.getPreferences();
    Preference* again = nullptr;
    ASSERT_TRUE(saved->getPreference(1, again));
    EXPECT_EQ(again->getPreferenceValue(), L"false");
    EXPECT_EQ(again->getPromptEntry()->getValue(), L"false");

    // Without preferences a fetch returns null and a save is refused, even though info is still a
    // valid object from before.
    Sim().SetPreferences(std::nullopt);
    EXPECT_EQ(m_client.getPreferences(), nullptr);
    EXPECT_FALSE(m_client.savePreferences(info));
    EXPECT_TRUE(Sim().PreferenceValues().empty());
}
} // namespace
