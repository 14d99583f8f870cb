// CScenarioRunner: runs scenario steps (JSON Lines: {"host": ...} steps drive the plug-in
// as a host does, {"vpn": ...} steps drive the VPN client API simulator) and records what
// it observes in the transcript: every notice, stop completion, recorded API call and log
// record, every step's result, and an error record for a step that could not be run.
//
// After each step the runner waits until the plug-in has finished the work the step
// caused: it passes a barrier through the simulator's callback queue, which reaches the
// plug-in's worker thread behind everything queued before it, and repeats that until two
// rounds in a row bring no new record (bounded to a few seconds; the second round covers
// work that the plug-in queued for itself behind the first barrier). While the simulator has no
// client attached there is no barrier to pass; if the plug-in's worker may still be busy
// then (a stop in progress, an attach the simulator refused), the runner waits until the
// transcript has been quiet for a moment instead. A step with "nowait": true skips the
// wait. "wait_stop" waits (bounded) for the OnStopComplete of every stop that the plug-in
// accepted; with none outstanding it returns at once.
//
// Ownership: the runner owns the loaded plug-in and its callbacks; the transcript and the
// screen model are the caller's and must outlive the runner. While it exists the runner
// has a log sink and a simulator observer installed, standard-error logging turned
// off and verbose logging on; Finish (also run by the destructor) stops, unregisters and disposes
// of a plug-in still loaded and removes them again. Threads: every operation on the host thread.
// The plug-in's callbacks, the log sink and the observer come on the plug-in's threads and only
// record (transcript, model, counters).
#pragma once

#include "platform/runtime/SecureString.h"
#include "platform/vpnapi/StepFields.h"
#include "tools/quorlin-host/EventBuilder.h"
#include "tools/quorlin-host/HostCallbacks.h"
#include "tools/quorlin-host/HostOptions.h"
#include "tools/quorlin-host/PluginLoader.h"
#include "tools/quorlin-host/ScreenModel.h"
#include "tools/quorlin-host/Transcript.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class CScenarioRunner final : private IHostSink
{
public:
    CScenarioRunner(const HostOptions& options, CTranscript& transcript, CScreenModel& model);
    ~CScenarioRunner();
    CScenarioRunner(const CScenarioRunner&) = delete;
    CScenarioRunner& operator=(const CScenarioRunner&) = delete;

    // Runs every line of a scenario text. False when some step could not be run.
    bool RunText(const std::string& text);
    // One line; blank lines and lines starting with '#' are skipped. `number` is the
    // line's number for messages. False (and an error record) when it could not be run.
    bool RunLine(const std::string& line, std::size_t number);
    // One parsed step.
    bool RunStep(const Json& step, std::size_t number = 0);
    // Takes down a plug-in that is still loaded (Stop with reason 2, Unregister, dispose),
    // each call recorded as an implicit step.
    void Finish();

    // The plug-in's protected form of a text; nothing when there is no plug-in or Encrypt
    // failed.
    std::optional<std::string> Encrypt(const SecureString& clear);
    // A protected text as the screen shows it.
    std::string DecryptForDisplay(const std::string& protectedText);

    // Statistics reports ("stat_update" notices) received so far.
    std::uint64_t StatsReports() const;

private:
    // IHostSink
    void OnPluginNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnPluginStopComplete(std::uintptr_t hostContext) override;

    // The host steps (HostSteps.cpp): one function per step name, each reading its own
    // fields. They throw StepError for a step that is malformed.
    bool HostStep(const std::string& name, const Json& step);
    bool StepLoad(CStepFields& f);
    bool StepSet(CStepFields& f);
    bool StepCheck(CStepFields& f);
    bool StepSelect(CStepFields& f);
    bool StepScreen(CStepFields& f);
    bool StepWaitStop(CStepFields& f);
    bool StepRegister(CStepFields& f);
    bool StepStart(CStepFields& f);
    bool StepStop(CStepFields& f);
    bool StepUnregister(CStepFields& f);
    bool StepDispose(CStepFields& f);
    bool StepEvent(CStepFields& f);
    bool StepPress(CStepFields& f);
    bool StepFileDialog(CStepFields& f);
    bool StepBrowserError(CStepFields& f);
    bool StepIdentity(CStepFields& f);
    bool StepEncrypt(CStepFields& f);
    bool StepDecrypt(CStepFields& f);
    // A text the plug-in hands over in two calls: the size first, then the text.
    using BufferQuery = std::function<std::int32_t(char* buffer, std::uint32_t* size)>;
    static std::string QueryText(const BufferQuery& query);
    // What set, check and select report for a change of the model.
    bool Changed(const char* step, const std::string& id, CScreenModel::Change change);
    // Sends an event that press, file_dialog or browser_error built, with its result.
    bool SendBuilt(const char* step, const std::string& id, const BuiltEvent& built);
    bool NeedPlugin();
    bool Load();
    bool Fail(const std::string& message);
    void WaitForQuiet();
    bool WaitForStopComplete();
    std::string Substitute(const std::string& text, bool& ok);
    void ResultOfCall(const char* step, std::int32_t code, bool implicit = false);

    // The value the host hands to Register and expects back on every callback.
    static constexpr std::uintptr_t kHostContext = 0x5150;
    // Protected texts and identity texts are short; a size beyond this is a fault.
    static constexpr std::uint32_t kMaxBuffer = 1u << 20;
    // How long a stop may take to complete.
    static constexpr std::chrono::milliseconds kStopLimit{5000};

    HostOptions m_options;
    CTranscript& m_transcript;
    CScreenModel& m_model;
    CHostCallbacks m_callbacks;
    CPluginLoader m_loader;
    int m_logSink = 0;
    int m_observer = 0;
    std::size_t m_line = 0;
    bool m_verboseBefore = false; // the logger's verbose switch before the runner turned it on

    // Host-side view of the plug-in's lifecycle, for the final clean-up.
    bool m_everLoaded = false;
    bool m_registered = false;
    bool m_started = false;
    bool m_finished = false;

    mutable std::mutex m_mutex; // guards the counters below; held only to read or bump them
    std::condition_variable m_changed;
    std::uint64_t m_stopCompletes = 0;
    std::uint64_t m_stopCompletesAtStart = 0; // the count when the plug-in last started
    std::uint64_t m_stopCompletesWanted = 0;  // the count that the accepted stops will reach
    std::uint64_t m_statsReports = 0;
};
