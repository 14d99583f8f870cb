// The host behind the browser page, with the real plug-in and no browser: the steps a page
// sends run as `run` runs them, refused steps change nothing and carry run's message, the
// saved scenario holds no typed password, and the page's events carry the screen and the
// wire. The test's thread is the host thread; the page's requests come from another.
#include "tools/quorlin-host/WebSession.h"

#include "platform/vpnapi/SimulatorSteps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
using std::chrono::milliseconds;

// Each test gets its own session, begun on the test's thread. That thread then has to keep calling
// RunPending while a request from another thread is in flight.
class WebSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(session.Begin(error)) << error;
    }

    // A request from the page's side, served by this (the host) thread.
    WebOutcome Page(const std::string& line)
    {
        // The launch policy matters: a deferred task would never report ready to wait_for, so the
        // loop below would not end. The lambda holds its own copy of the line.
        std::future<WebOutcome> answer =
            std::async(std::launch::async, [this, line] { return session.Submit(line); });
        // The zero wait only polls; the time between polls goes to RunPending, where this thread
        // serves the request that the other one waits for.
        while (answer.wait_for(milliseconds(0)) != std::future_status::ready)
            session.RunPending(milliseconds(20));
        return answer.get();
    }

    CWebSession session{HostOptions(), false};
};

TEST_F(WebSessionTest, StepsRunAsRunRunsThemAndRefusedOnesChangeNothing)
{
    EXPECT_TRUE(
        Page(R"({"host":"select","id":"simple_headend_combobox","label":"eu.vpn.example.com"})")
            .ok);
    const std::string transcript = session.TranscriptText();
    const std::string scenario = session.Scenario();
    const struct
    {
        const char* line;
        const char* error;
    } refused[] = {
        {"this is not JSON", "not a JSON text: this is not JSON"},
        {R"({"host":"press","id":"nowhere"})",
         "press \"nowhere\": no control with this id is on the screen"},
        {R"({"host":"set","id":"simple_status"})", "host step \"set\" needs \"value\""},
        {R"({"vpn":"teleport"})", "unknown simulator step \"teleport\""},
        {"", "a step is one JSON object on one line"},
        {R"({"host":"dispose"})", // not a person's step
         "the page runs a person's steps (set, check, select, press, file_dialog, "
         "browser_error) and the simulator's, not \"dispose\""},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(r.line);
        const WebOutcome outcome = Page(r.line);
        EXPECT_FALSE(outcome.ok);
        if (r.error)
        {
            EXPECT_EQ(outcome.error, r.error);
        }
    }
    // A simulator step the page may send reaches its reader, which refuses a misspelt field;
    // the page refuses any other.
    for (const SimulatorStepRow& row : SimulatorSteps())
    {
        SCOPED_TRACE(row.name);
        const WebOutcome outcome =
            Page(CTranscript::Line(Json{{"vpn", row.name}, {"misspelt", 1}}));
        EXPECT_FALSE(outcome.ok);
        const std::string by = row.fromPage ? "simulator step \"" + std::string(row.name) + "\" "
                                            : std::string("the page runs a person's steps (");
        EXPECT_EQ(outcome.error.rfind(by, 0), 0u) << outcome.error;
    }
    EXPECT_EQ(session.TranscriptText(), transcript);
    EXPECT_EQ(session.Scenario(), scenario);
    EXPECT_NE(
        scenario.find(
            R"({"host":"select","id":"simple_headend_combobox","label":"eu.vpn.example.com"})"),
        std::string::npos);
    // The plug-in is still there: the connect goes through.
    EXPECT_TRUE(Page(R"({"host":"press","id":"simple_action_btn"})").ok);
    EXPECT_NE(session.TranscriptText().find(R"({"api":"connect","args":["eu.vpn.example.com"]})"),
              std::string::npos);
}

TEST_F(WebSessionTest, ATypedPasswordIsNeitherSavedNorShown)
{
    // The steps up to the press use ASSERT because each needs the one before: the fields come from
    // this prompt, and the press submits what was set.
    ASSERT_TRUE(Page(R"({"vpn":"prompt","type":0,"message":"Sign in","entries":[)"
                     R"({"name":"username","label":"User:","type":0},)"
                     R"({"name":"password","label":"Password:","type":1}]})")
                    .ok);
    ASSERT_TRUE(Page(R"({"host":"set","id":"username","value":"alice"})").ok);
    ASSERT_TRUE(Page(R"({"host":"set","id":"password","value":"Zq7-web-secret"})").ok);
    ASSERT_TRUE(Page(R"({"host":"press","id":"credential_ok_btn"})").ok);
    const std::string scenario = session.Scenario();
    // The password step stays in the scenario with its value masked, while the username is kept as
    // typed. A scenario that dropped the step altogether would fail here too.
    EXPECT_NE(scenario.find(R"({"host":"set","id":"password","value":"****"})"), std::string::npos);
    EXPECT_NE(scenario.find(R"({"host":"set","id":"username","value":"alice"})"),
              std::string::npos);
    for (const std::string& text :
         {scenario, session.TranscriptText(), CTranscript::Line(session.State())})
        EXPECT_EQ(text.find("Zq7-web-secret"), std::string::npos) << text;
}

// The web sign-on's result (the cookie a real client gets) is kept as a password is.
TEST_F(WebSessionTest, ASignOnResultIsNeitherSavedNorShown)
{
    ASSERT_TRUE(
        Page(R"({"vpn":"prompt","type":5,"message":"Sign in with your browser.",)"
             R"("entries":[{"name":"sso","label":"","type":7,"sso":{)"
             R"("start_url":"https://sso.example/start","final_url":"https://sso.example/done",)"
             R"("cookie_name":"token","timeout":30}}]})")
            .ok);
    ASSERT_TRUE(Page(R"({"host":"set","id":"sso","value":"Zq7-sso-cookie"})").ok);
    const std::string shown = CTranscript::Line(session.State());
    ASSERT_TRUE(Page(R"({"host":"press","id":"sso"})").ok);
    EXPECT_NE(
        session.TranscriptText().find(R"({"api":"UserSubmit","args":[],"entries":{"sso":"****"}})"),
        std::string::npos);
    const std::string scenario = session.Scenario();
    EXPECT_NE(scenario.find(R"({"host":"set","id":"sso","value":"****"})"), std::string::npos);
    for (const std::string& text :
         {scenario, session.TranscriptText(), shown, CTranscript::Line(session.State())})
        EXPECT_EQ(text.find("Zq7-sso-cookie"), std::string::npos) << text;
}

TEST_F(WebSessionTest, APageGetsTheScreenAndTheWireAndOnlyMessagesAreDismissed)
{
    WebCursor cursor; // a page whose wire drawer is open
    cursor.wireShown = true;
    const std::string first = session.Next(cursor, milliseconds(0));
    EXPECT_NE(first.find("event: screen\ndata: {"), std::string::npos);
    EXPECT_NE(first.find("event: wire\ndata: {\"opening\":0,\"first\":0,\"entries\":[{\"kind\":"
                         "\"notice\""),
              std::string::npos);
    EXPECT_EQ(session.Next(cursor, milliseconds(0)), "") << "nothing new";

    ASSERT_TRUE(Page(R"({"vpn":"notice","text":"Refused.","type":0})").ok);
    const std::string next = session.Next(cursor, milliseconds(0));
    EXPECT_NE(next.find("error_popup"), std::string::npos);

    std::future<WebOutcome> answer =
        std::async(std::launch::async, [this] { return session.Dismiss("error_popup"); });
    while (answer.wait_for(milliseconds(0)) != std::future_status::ready)
        session.RunPending(milliseconds(20));
    EXPECT_TRUE(answer.get().ok);
    EXPECT_EQ(CTranscript::Line(session.State()).find("\"id\":\"error_popup\""), std::string::npos);

    // The wire keeps the newest documents; a page that fell behind goes on from the oldest
    // one kept.
    const auto flood = [this]
    {
        bool ok = true;
        for (int i = 0; i < 520; ++i)
        {
            const std::string line = R"({"vpn":"notice","text":"Status )" + std::to_string(i) +
                                     R"(","type":2,"nowait":true})";
            ok = session.Submit(line).ok && ok;
        }
        return ok;
    };
    std::future<bool> sent = std::async(std::launch::async, flood);
    while (sent.wait_for(milliseconds(0)) != std::future_status::ready)
        session.RunPending(milliseconds(20));
    ASSERT_TRUE(sent.get());
    ASSERT_TRUE(Page(R"({"vpn":"notice","text":"Last.","type":2})").ok);
    WebCursor fresh;
    fresh.wireShown = true;
    const Json wire = Json::parse(
        [&]
        {
            const std::string events = session.Next(fresh, milliseconds(0));
            const std::size_t from = events.find("data: ") + 6;
            return events.substr(from, events.find('\n', from) - from);
        }())["entries"];
    ASSERT_EQ(wire.size(), 500u);
    EXPECT_NE(wire.back()["text"].get<std::string>().find("Last."), std::string::npos);
    const std::string behind = session.Next(cursor, milliseconds(0));
    EXPECT_NE(behind.find("Last."), std::string::npos);
    EXPECT_EQ(behind.find("Status 0."), std::string::npos);
    EXPECT_EQ(cursor.wire, fresh.wire);

    // A page waiting for news is woken when the host ends.
    std::future<std::string> waiting = std::async(
        std::launch::async, [&] { return session.Next(cursor, std::chrono::seconds(30)); });
    session.End();
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(session.Closed());
    EXPECT_FALSE(session.Submit(R"({"vpn":"service_ready"})").ok);
}

// The data of each event `name` in `events`, in order.
std::vector<Json> EventsNamed(const std::string& events, const std::string& name)
{
    std::vector<Json> out;
    const std::string head = "event: " + name + "\ndata: ";
    for (std::size_t at = events.find(head); at != std::string::npos;
         at = events.find(head, at + 1))
    {
        const std::size_t from = at + head.size();
        out.push_back(Json::parse(events.substr(from, events.find('\n', from) - from)));
    }
    return out;
}

// The wire goes to a page only while its drawer is open: a stream tells the page its
// number, and the drawer opened by that number brings every entry kept, then each new one,
// marked with the page's number of the opening.
TEST_F(WebSessionTest, TheWireIsSentOnlyWhileThePagesDrawerIsOpen)
{
    std::shared_ptr<WebCursor> cursor = session.OpenStream();
    const std::string first = session.Next(*cursor, milliseconds(0));
    const std::vector<Json> told = EventsNamed(first, "stream");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["id"], cursor->stream);
    EXPECT_EQ(first.find("event: wire"), std::string::npos) << "the drawer is closed";
    ASSERT_TRUE(Page(R"({"vpn":"notice","text":"Closed drawer.","type":2})").ok);
    EXPECT_EQ(session.Next(*cursor, milliseconds(0)).find("event: wire"), std::string::npos);

    EXPECT_FALSE(session.ShowWire(cursor->stream + 1, true, 1)) << "no such stream";
    ASSERT_TRUE(session.ShowWire(cursor->stream, true, 7));
    const std::vector<Json> opened = EventsNamed(session.Next(*cursor, milliseconds(0)), "wire");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["opening"], 7);
    EXPECT_EQ(opened[0]["first"], 0);
    EXPECT_NE(CTranscript::Line(opened[0]["entries"]).find("Closed drawer."), std::string::npos);
    ASSERT_TRUE(Page(R"({"vpn":"notice","text":"Open drawer.","type":2})").ok);
    const std::vector<Json> next = EventsNamed(session.Next(*cursor, milliseconds(0)), "wire");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["first"],
              opened[0]["first"].get<std::size_t>() + opened[0]["entries"].size());
    EXPECT_EQ(CTranscript::Line(next[0]).find("Closed drawer."), std::string::npos);

    ASSERT_TRUE(session.ShowWire(cursor->stream, false, 7));
    ASSERT_TRUE(Page(R"({"vpn":"notice","text":"Closed again.","type":2})").ok);
    EXPECT_EQ(session.Next(*cursor, milliseconds(0)).find("event: wire"), std::string::npos);
    // A stream that ended is no longer found.
    const std::uint64_t ended = cursor->stream;
    cursor.reset();
    EXPECT_FALSE(session.ShowWire(ended, true, 8));
}

// A page gets the whole screen once, then each version's patches; an unchanged report costs
// a patch without its lists, and a page that connects anew or fell behind the patches kept
// gets the whole screen again.
TEST_F(WebSessionTest, APageGetsTheScreenOnceAndThenWhatChanged)
{
    WebCursor cursor;
    const std::vector<Json> first = EventsNamed(session.Next(cursor, milliseconds(0)), "screen");
    ASSERT_EQ(first.size(), 1u);
    Json view = first[0];
    const auto patched = [&](const std::string& events)
    {
        const std::vector<Json> patches = EventsNamed(events, "patch");
        EXPECT_TRUE(EventsNamed(events, "screen").empty());
        for (const Json& p : patches)
        {
            EXPECT_EQ(p["from"], view["version"]);
            EXPECT_TRUE(ApplyPagePatches(view, Json(p["patches"])));
            view["version"] = p["to"];
        }
        return patches;
    };
    const std::string report =
        R"({"vpn":"stats","generate":{"routes":3000,"rules":20},"values":{"State":"Connected"}})";
    ASSERT_TRUE(Page(report).ok);
    const std::string changed = session.Next(cursor, milliseconds(0));
    EXPECT_NE(changed.find("\"op\":\"rows\""), std::string::npos); // the routes spliced in
    EXPECT_NE(changed.find("listrow"), std::string::npos);
    patched(changed);
    ASSERT_TRUE(Page(report).ok);
    const std::vector<Json> unchanged = patched(session.Next(cursor, milliseconds(0)));
    ASSERT_EQ(unchanged.size(), 1u);
    const std::string text = CTranscript::Line(unchanged[0]);
    EXPECT_EQ(text.find("listrow"), std::string::npos) << text;
    EXPECT_LT(text.size(), 2048u);
    ASSERT_TRUE(Page(R"({"vpn":"notice","text":"Refused.","type":0})").ok);
    const std::vector<Json> popup = patched(session.Next(cursor, milliseconds(0)));
    ASSERT_FALSE(popup.empty());
    EXPECT_EQ(popup.back()["patches"].back()["id"], "error_popup");
    EXPECT_EQ(view, session.State()["screen"]) << "the patched screen is the whole one";

    WebCursor again; // a page that connects anew
    const std::vector<Json> whole = EventsNamed(session.Next(again, milliseconds(0)), "screen");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], view);

    for (std::size_t i = 0; i <= CWebSession::kPatchKept; ++i)
        ASSERT_TRUE(Page(std::string(R"({"host":"check","id":"Minimize","checked":)") +
                         (i % 2 ? "false}" : "true}"))
                        .ok);
    const std::string behind = session.Next(cursor, milliseconds(0));
    EXPECT_TRUE(EventsNamed(behind, "patch").empty());
    ASSERT_EQ(EventsNamed(behind, "screen").size(), 1u);
    EXPECT_EQ(EventsNamed(behind, "screen")[0], session.State()["screen"]);

    // A version whose patches are more than the host keeps (a list of 100,000 routes) comes
    // whole to the page that missed it, never as the versions after it alone.
    WebCursor late = cursor;
    ASSERT_TRUE(Page(R"({"vpn":"stats","generate":{"routes":100000,"rules":20}})").ok);
    ASSERT_TRUE(Page(R"({"host":"check","id":"Minimize","checked":true})").ok);
    const std::string missed = session.Next(late, milliseconds(0)); // megabytes: not parsed
    EXPECT_EQ(missed.find("event: patch\n"), std::string::npos);
    EXPECT_NE(missed.find("event: screen\n"), std::string::npos);
    EXPECT_NE(missed.find("\"version\":" + std::to_string(late.view)), std::string::npos);
}

// Hours of large notices: the message history, the wire and the transcript keep their
// newest entries that fit in their bytes, and the newest is there.
TEST_F(WebSessionTest, WhatTheHostKeepsIsBoundedByBytes)
{
    // Each status notice carries its text three times (the status, its tooltip and the
    // history): 200 of them are more than the wire's and the transcript's bounds.
    const std::string filler(60000, 'n');
    const int count = 200;
    std::future<bool> sent =
        std::async(std::launch::async,
                   [&]
                   {
                       bool ok = true;
                       for (int i = 0; i <= count; ++i)
                       {
                           Json step = Json::object();
                           step["vpn"] = "notice";
                           step["text"] =
                               i == count ? std::string("Last.") : "#" + std::to_string(i) + filler;
                           step["type"] = 2;
                           step["nowait"] = true;
                           ok = session.Submit(step.dump()).ok && ok;
                       }
                       return ok;
                   });
    while (sent.wait_for(milliseconds(0)) != std::future_status::ready)
        session.RunPending(milliseconds(20));
    ASSERT_TRUE(sent.get());
    // The plug-in works through them on its own thread.
    Json state;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    do
    {
        session.RunPending(milliseconds(200));
        state = session.State();
    } while (
        !(state["screen"]["history"].size() > 0 && state["screen"]["history"].back() == "Last.") &&
        std::chrono::steady_clock::now() < end);

    const auto total = [](const Json& texts, const char* member)
    {
        std::size_t bytes = 0;
        for (const Json& t : texts)
            bytes += (member ? t[member] : t).get<std::string>().size();
        return bytes;
    };
    const auto holds = [](const std::string& text, const std::string& part)
    { return text.find(part) != std::string::npos; };
    const Json& history = state["screen"]["history"];
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back(), "Last.");
    EXPECT_LE(total(history, nullptr), kHistoryBytes);
    EXPECT_FALSE(holds(CTranscript::Line(history), "#0n"));
    EXPECT_TRUE(holds(CTranscript::Line(history), "#" + std::to_string(count - 1) + "n"));

    EXPECT_LE(total(state["wire"], "text"), CWebSession::kWireBytes);
    EXPECT_TRUE(holds(state["wire"].back()["text"].get<std::string>(), "Last."));
    EXPECT_FALSE(holds(CTranscript::Line(state["wire"]), "#0n"));

    const std::string transcript = session.TranscriptText();
    EXPECT_LE(transcript.size(), CWebSession::kTranscriptBytes + CWebSession::kTranscriptKept);
    EXPECT_FALSE(holds(transcript, "#0n"));
    EXPECT_TRUE(holds(transcript, "Last."));
}
} // namespace
