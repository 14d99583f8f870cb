// CVpnQuorlinTestAccess: the one way in to CVpnQuorlin's private helpers, for the tests,
// the benchmarks and the fuzz targets (the module's own sources never include it). Each
// function calls the helper of the same name on the caller's thread.
//
// Threads and locks: [any thread; takes m_lock] for every function that reaches a helper
// tagged "holds m_lock": it holds the module's lock as the module's own callers do, so the
// helper never runs beside the worker thread's work.
//
// Ownership: borrows the module for the call only.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "platform/runtime/CManualLock.h"
#include "platform/runtime/SecureString.h"
#include "platform/vpnapi/VpnData.h"
#include "vpn/Quorlin/Quorlin.h"
#include "xmlui/XmlUINotice.h"

#include <cstdint>
#include <string>

// Every function carries its own thread tag.
class CVpnQuorlinTestAccess
{
public:
    // [any thread; no lock] Never made: only its static functions are used.
    CVpnQuorlinTestAccess() = delete;

    // ---- lifecycle and notice delivery ----------------------------------------------
    // [any thread; takes m_lock]
    static std::int32_t InitiateStopProcess(CVpnQuorlin& module)
    {
        CLockHolder lock(module.m_lock);
        return module.InitiateStopProcess();
    }
    // [any thread; takes m_lock]
    static void SendXmlNotice(CVpnQuorlin& module, XmlUINotice& notice)
    {
        CLockHolder lock(module.m_lock);
        module.SendXmlNotice(notice);
    }
    // [any thread; takes m_lock] The memory of the buffer that notices are printed into (kept
    // between notices).
    static std::size_t NoticeTextCapacity(CVpnQuorlin& module)
    {
        CLockHolder lock(module.m_lock);
        return module.m_noticeText.capacity();
    }
    // [any thread; takes m_lock]
    static void ClosePopup(CVpnQuorlin& module, const std::string& popupId, bool warnIfMissing)
    {
        CLockHolder lock(module.m_lock);
        module.ClosePopup(popupId, warnIfMissing);
    }

    // ---- the setup notice -----------------------------------------------------------
    // [any thread; takes m_lock]
    static void SendSetupPage(CVpnQuorlin& module)
    {
        CLockHolder lock(module.m_lock);
        module.SendSetupPage();
    }

    // ---- statistics ------------------------------------------------------------------
    // [any thread; takes m_lock]
    static void SetExportButtonDisabled(CVpnQuorlin& module, bool disabled)
    {
        CLockHolder lock(module.m_lock);
        module.SetExportButtonDisabled(disabled);
    }

    // ---- credential prompts ---------------------------------------------------------
    // [any thread; takes m_lock]
    static void PopulateBrowserPromptLayout(CVpnQuorlin& module, XmlUINotice& notice,
                                            ConnectPromptInfo& info, bool& external)
    {
        CLockHolder lock(module.m_lock);
        module.PopulateBrowserPromptLayout(notice, info, external);
    }

    // [any thread; takes m_lock]
    static void ShowCredentialPopup(CVpnQuorlin& module, ConnectPromptInfo& prompt)
    {
        CLockHolder lock(module.m_lock);
        module.ShowCredentialPopup(prompt);
    }

    // ---- text protection ------------------------------------------------------------
    // [any thread; takes m_lock]
    static std::int32_t encryptString(CVpnQuorlin& module, const std::wstring& clear,
                                      std::string& protectedOut)
    {
        CLockHolder lock(module.m_lock);
        return module.encryptString(clear, protectedOut);
    }
    // [any thread; takes m_lock]
    static std::int32_t decryptString(CVpnQuorlin& module, SecureWString& text)
    {
        CLockHolder lock(module.m_lock);
        return module.decryptString(text);
    }
    // [any thread; no lock]
    static constexpr std::uint64_t MaxPromptSubmitListBytes()
    {
        return CVpnQuorlin::MaxPromptSubmitListBytes;
    }
    // [any thread; takes m_lock]
    static void loadDataCrypt(CVpnQuorlin& module)
    {
        CLockHolder lock(module.m_lock);
        module.loadDataCrypt();
    }
};
