// What the fuzz targets that feed text to the module share: a live module and a host that
// checks what the module sends.
//
// ModuleRig: one CVpnQuorlin, registered with a host that parses every notice it receives,
// started against the VPN client API simulator and kept for the whole fuzzing process (one
// per process; libFuzzer's -jobs and -workers start several processes). Before an input it
// brings the module into one of its scenes: a connection state, one kind of credential
// prompt and the popups of every feature open (banner, reminder, certificate warning and
// block, short-lived alert, exit confirmation, the statistics export dialog, the
// preferences page), so that the dispatcher's actions have something to act on. The input
// names the scene, so that an input found by the fuzzer behaves the same when it is run
// alone. Popups that an input closed are opened again before the next one, each on its own
// (a whole scene is set up only when the scene changes).
//
// Bounds: the simulator's records of the client's calls are dropped before every input and
// again once it is handled, so that an input leaves behind only what the module itself
// keeps (libFuzzer's leak check after each input looks at any input that allocated more
// than it freed, and after a thousand such inputs gives up checking); what the module and
// the simulator keep per session (prompts) is released by a stop and a new start before a
// prompt that an input answered is asked again, and after a few thousand events; the registry and
// the open-popup set are bounded by the fixed set of popups the scenes open.
//
// Threads: everything here runs on the fuzzing thread, which is the host thread; the
// module's worker thread calls the rig's host (OnNotice, OnStopComplete), which is
// thread-safe. Every wait is bounded; a wait that runs out is a finding (a hang).
#pragma once

#include "fuzz/FuzzCheck.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "vpn/Quorlin/Quorlin.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorlin_fuzz
{
// The host context that the rig's host registers with and expects back.
constexpr std::uintptr_t RigHostContext = 0x5150u;

// The host of the rig: checks that every notice parses as a notice document, counts the
// stop completions and, while collecting, keeps the notice texts. Any thread.
class RigHost : public IPresentationCB
{
public:
    void OnNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnStopComplete(std::uintptr_t hostContext) override;

    int StopCompletes() const;
    bool WaitForStopCompletes(int count, std::chrono::milliseconds timeout);
    void SetCollecting(bool on);
    std::vector<std::string> TakeCollected();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_stopCompletes = 0;
    bool m_collecting = false;
    std::vector<std::string> m_collected;
};

class ModuleRig
{
public:
    // The process's rig, registered and started on first use; stopped and unregistered when
    // the process exits normally.
    static ModuleRig& Instance();

    CVpnQuorlin& Module() { return *m_module; }
    RigHost& Host() { return m_host; }

    // The number of scenes that Prepare tells apart.
    static constexpr std::uint32_t SceneCount = 28;
    // Brings the module into `scene` % SceneCount: the whole scene when it is another one,
    // else only the popups that are no longer open. Drops the simulator's records.
    void Prepare(std::uint32_t scene);
    // EventNotification of `text` (must return 0), then Settle.
    void Send(const char* text);
    // Waits (bounded) until the worker thread has handled everything queued so far.
    void Settle();
    // Stop, wait for OnStopComplete, Start again: ends the simulator's session, which
    // releases what it kept for it.
    void Restart();
    // Ends the run: Stop, wait, Unregister, module destroyed. Called at process exit.
    void Shutdown();

private:
    ModuleRig();
    void OpenScene(std::uint32_t scene);
    // Injects the callback that opens `popup` (one of the scene's); false for an unknown id.
    bool OpenPopup(const std::string& popup);
    void OpenExportDialog();

    RigHost m_host;
    std::unique_ptr<CVpnQuorlin> m_module;
    std::uint32_t m_scene = SceneCount; // none yet
    int m_prompt = 0;                   // the scene's kind of credential prompt
    std::vector<std::string> m_scenePopups;
    std::uint32_t m_prompts = 0; // prompts injected since the last restart
    std::uint32_t m_sent = 0;    // events sent since the last restart
};
} // namespace quorlin_fuzz
