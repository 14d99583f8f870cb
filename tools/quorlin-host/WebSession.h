// CWebSession: the reference host behind the browser page of `quorlin-host serve`. It owns
// a scenario runner with its transcript and screen model, runs the steps that the page
// sends exactly as `run` runs a scenario's lines, and publishes what the page shows: the
// screen (see WebView.h) and, in order, every notice received and every event sent.
//
// - A step is one line of the step language. The page may send the host steps and the
//   simulator steps whose rows say so (CScenarioRunner::HostSteps, SimulatorSteps); a
//   step that cannot be run is refused with the message `run` would write, and is left
//   out of the transcript and of the saved scenario.
// - The saved scenario is every step run so far, the setting steps of the start
//   included, one a line, with the value typed into a password box written as "****".
// - Dismissing a message, a notification or a web-page request (url_launch) closes it on
//   this host only; the plug-in is not told (it expects no answer), so it is no step.
//
// Threads: Begin, RunPending and End on the host thread (the runner's thread), which also
// runs every queued request. Submit, Dismiss, Next and the text getters from any thread
// (the HTTP server's): they queue work for the host thread or read what it published,
// under the session's lock, which is never held while the runner or the plug-in is called.
// The transcript's records arrive on the plug-in's threads with the transcript's lock held;
// they take the session's lock after it (never the other way round). The session keeps
// them as the transcript gives them, as values (the wire's notices and events, a refused
// step's error) and as lines (the transcript's text): it never reads its lines back.
#pragma once

#include "tools/quorlin-host/ScenarioRunner.h"
#include "tools/quorlin-host/ScreenModel.h"
#include "tools/quorlin-host/ScreenPatch.h"
#include "tools/quorlin-host/Transcript.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct WebOutcome
{
    bool ok = false;
    std::string error; // when not ok: why, as `run` writes it
};

// What one page connection has seen so far.
struct WebCursor
{
    std::uint64_t view = 0; // version of the last screen sent
    std::size_t wire = 0;   // wire entries sent or passed over, counted from the first ever
    // The page's wire drawer is open: the wire entries are sent, marked with the page's
    // number of that opening (`wireOpening`), so that the page can tell them from entries
    // sent before it closed the drawer.
    bool wireShown = false;
    std::uint64_t wireOpening = 0;
    std::uint64_t stream = 0; // the stream's number (OpenStream); 0: a cursor made by hand
    bool told = false;        // the page was sent `stream`
};

class CWebSession final : private ITranscriptSink
{
public:
    // `demoProfile`: the simulator plays the demo's VPN client (connect, banner, sign-in,
    // statistics) by itself; otherwise only the side panel's steps drive it.
    CWebSession(const HostOptions& options, bool demoProfile);
    ~CWebSession();
    CWebSession(const CWebSession&) = delete;
    CWebSession& operator=(const CWebSession&) = delete;

    // Host thread. The setting steps: the simulator's servers, load, register, start.
    // False when one failed (the message is in `error`).
    bool Begin(std::string& error);
    // Host thread. Runs the queued requests, waiting up to `wait` for one, and publishes
    // the screen when it changed.
    void RunPending(std::chrono::milliseconds wait);
    // Host thread. Refuses further requests, wakes every waiting connection, and takes
    // the plug-in down as a host does (Stop, wait for OnStopComplete, Unregister, dispose).
    void End();

    // Any thread. Runs one step line on the host thread and waits for it.
    WebOutcome Submit(const std::string& line);
    // Any thread. Closes a message, notification or url_launch popup on the screen.
    WebOutcome Dismiss(const std::string& popupId);

    // Any thread. A cursor for a new page stream, with a number of its own that its first
    // event ("stream": {"id"}) tells the page. The session keeps no share of it: the
    // stream owns it, and ShowWire finds it while the stream holds it.
    std::shared_ptr<WebCursor> OpenStream();
    // Any thread. The page of stream `stream` opened (`shown`) or closed its wire drawer;
    // `opening` is the page's number for that opening. An opened drawer is sent every
    // wire entry kept, then each new one. False when no such stream is open.
    bool ShowWire(std::uint64_t stream, bool shown, std::uint64_t opening);
    // Any thread. Waits up to `wait` for news beyond `cursor` and returns it as the text
    // of server-sent events ("" when there is none); advances `cursor`. The screen comes
    // whole ("screen": the view with its "version") to a cursor that has none yet or is
    // older than the patches kept, else as what changed since its version, one event
    // "patch" per version: {"from", "to", "patches"} (see ScreenPatch.h). The wire entries
    // come only while the cursor's drawer is open: "wire": {"opening", "first" (the number
    // of the first entry, counted from the first ever), "entries"}.
    std::string Next(WebCursor& cursor, std::chrono::milliseconds wait);
    // Any thread. The current screen and the whole wire, as one JSON object.
    Json State() const;
    bool Closed() const;

    // Any thread. The saved scenario, and the transcript so far (its newest records that
    // fit in kTranscriptBytes, at most kTranscriptKept of them; the wire keeps its newest
    // documents that fit in kWireBytes, at most kWireKept).
    std::string Scenario() const;
    std::string TranscriptText() const;

private:
    struct Request;
    struct KeptRecord
    {
        Json record;
        std::string line;
    };

    // A transcript record (plug-in or host thread, the transcript's lock held).
    void OnRecord(const Json& record, const std::string& line) override;
    void KeepLine(const std::string& line); // session lock held
    WebOutcome Queue(std::shared_ptr<Request> request);
    WebOutcome Run(const Request& request);
    WebOutcome RunLine(const std::string& line, bool record);
    void Publish();
    void AppendWire(WebCursor& cursor, std::string& out) const; // session lock held

    CTranscript m_transcript;
    CScreenModel m_model;
    bool m_demoProfile;
    std::unique_ptr<CScenarioRunner> m_runner;
    std::uint64_t m_modelSeen = ~std::uint64_t(0); // host thread: the model version published

    mutable std::mutex m_mutex;
    std::condition_variable m_work;    // a request was queued
    std::condition_variable m_changed; // something was published, or the session closed
    bool m_closed = false;
    std::deque<std::shared_ptr<Request>> m_queue;
    bool m_inRequest = false;             // a request's step runs: its errors are held
    std::vector<KeptRecord> m_heldErrors; // error records of the running request
public:
    // The newest part of the transcript and of the wire: the statistics alone add two
    // notices a second for as long as the tunnel is up, each of them megabytes with
    // thousands of routes.
    static constexpr std::size_t kTranscriptBytes = 32 * 1024 * 1024;
    static constexpr std::size_t kTranscriptKept = 20000;
    static constexpr std::size_t kWireBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kWireKept = 500;

    // The newest versions' patch events that fit in kPatchBytes, at most kPatchKept: a
    // page that is further behind gets the whole screen.
    static constexpr std::size_t kPatchBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kPatchKept = 64;

private:
    CNewestKept<std::string> m_lines{kTranscriptBytes, kTranscriptKept}; // the transcript
    CNewestKept<Json> m_wire{kWireBytes, kWireKept};
    struct PatchEvent
    {
        std::uint64_t to; // from to - 1
        std::string text;
    };
    std::vector<std::string> m_steps;
    CScreenPatcher m_patcher; // host thread
    Json m_view;              // the screen's view, with its "version"
    std::uint64_t m_viewVersion = 0;
    CNewestKept<PatchEvent> m_patches{kPatchBytes, kPatchKept};
    std::map<std::uint64_t, std::weak_ptr<WebCursor>> m_streams;
    std::uint64_t m_lastStream = 0;
};
