// CVpnQuorlin: the VPN presentation module. The host creates it through CreatePlugin and
// drives it through the presentation contract (IPresentationPluginV3); it attaches to the
// VPN client API through ClientIfcImpl, does all its work on one worker thread
// (CEventQueueProcessor over m_eventQueue) and talks to the host only through notice
// documents (SendXmlNotice) and OnStopComplete.
//
// Threads and locks:
// - host thread: the contract operations. Register, Start, Stop, Unregister and
//   EventNotification take m_lock; the identity queries, IsUIEnabled, Encrypt, Decrypt and
//   the extension slots take no lock.
// - worker thread: every Handle...CB (inside ClientIfc::ProcessEvents), OnEventNotify,
//   HandleDisconnectRequest, Detach; each takes m_lock for its whole run. Detach calls
//   OnStopComplete with m_lock held.
// - any thread: HandleEventAvailable (the API's signal) takes only the queue's lock.
// m_lock is re-entrant; helpers below marked "caller holds m_lock" take no lock.
//
// Ownership: the module owns m_clientIfc, m_dataCrypt, m_processor, m_eventQueue,
// m_controls and m_openPopups. m_connectPromptInfo is not owned (the API keeps the prompt
// valid until UserSubmit or the next prompt). m_presentationCB is the host's.
// Lifetime: made by CreatePlugin (directly or for the C shim) and destroyed by
// DisposePlugin after Stop and Unregister; a destruction before that forces the stop
// (logged) and waits for the worker thread.
//
// The features live in one file each beside Quorlin.cpp:
//   Quorlin.cpp             lifecycle, identity, EventNotification, Detach, notice delivery
//   QuorlinCrypt.cpp        Encrypt, Decrypt and the module's text protection
//   QuorlinDispatch.cpp     OnEventNotify and the tile's events
//   QuorlinState.cpp        connection state, connect, disconnect, the tile
//   QuorlinHeadend.cpp      the headend list, default host, window hints
//   QuorlinSetup.cpp        the setup notice
//   QuorlinNotification.cpp the notification popup
//   QuorlinStats.cpp        statistics page, export and reset
//   QuorlinPrompts.cpp      credential prompts and web sign-on
//   QuorlinNotices.cpp      the VPN client's notices and exit notices
//   QuorlinQuestions.cpp    banner, reminder and certificate questions
//   QuorlinPreferences.cpp  the preferences page
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "platform/runtime/CManualLock.h"
#include "platform/runtime/SecureString.h"
#include "platform/vpnapi/VpnData.h"
#include "vpn/Quorlin/ControlRegistry.h"
#include "vpn/Quorlin/EventQueue.h"
#include "xmlui/XmlUIEvent.h"
#include "xmlui/XmlUINotice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CDataCrypt;
class ClientIfcImpl;

// The source path that every record of the module carries.
constexpr const char* QUORLIN_SOURCE = "vpn/Quorlin/Quorlin";
// The module's identity and the two interface names.
constexpr const char* QUORLIN_IDENTITY = "com.tovrin.wendral.presentation.vpn";
constexpr const char* QUORLIN_INTERFACE_CPP = "com.tovrin.wendral.presentation";
constexpr const char* QUORLIN_INTERFACE_C = "c_com.tovrin.wendral.presentation";
constexpr const char* QUORLIN_DISPLAY_VERSION = "5.1.20.333";

// Route fingerprint of the last send of the route list (statistics).
struct StatsFingerprint
{
    std::uint32_t nonsecureHash = 0;
    std::uint32_t secureHash = 0;
    std::uint16_t appliedNonsecureV4 = 0;
    std::uint16_t appliedNonsecureV6 = 0;
    std::uint16_t appliedSecureV4 = 0;
    std::uint16_t appliedSecureV6 = 0;
    bool operator==(const StatsFingerprint& o) const
    {
        return nonsecureHash == o.nonsecureHash && secureHash == o.secureHash &&
               appliedNonsecureV4 == o.appliedNonsecureV4 &&
               appliedNonsecureV6 == o.appliedNonsecureV6 && appliedSecureV4 == o.appliedSecureV4 &&
               appliedSecureV6 == o.appliedSecureV6;
    }
    bool operator!=(const StatsFingerprint& o) const { return !(*this == o); }
};

// The prompt has no credential popup submit button (no OK).
bool isSubmitButtonSuppressed(const ConnectPromptInfo& info);

class CVpnQuorlin : public IPresentationPluginV3
{
public:
    CVpnQuorlin();
    ~CVpnQuorlin() override;
    CVpnQuorlin(const CVpnQuorlin&) = delete;
    CVpnQuorlin& operator=(const CVpnQuorlin&) = delete;

    // ---- the contract (host thread) -------------------------------------------------
    bool SupportsInterface(const char* interfaceName, std::uint32_t version) override;
    std::int32_t Register(const char* commandLine, std::uintptr_t hostContext,
                          IPresentationCB* callback, ITranslator* translator) override;
    std::int32_t Start() override;
    std::int32_t Stop(std::uint32_t reason) override;
    std::int32_t Unregister() override;
    bool IsUIEnabled() override;
    std::int32_t GetIdentity(char* buffer, std::uint32_t* size) override;
    std::int32_t GetLabel(char* buffer, std::uint32_t* size) override;
    std::int32_t GetDisplayVersion(char* buffer, std::uint32_t* size) override;
    std::int32_t Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override;
    std::int32_t Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override;
    std::int32_t EventNotification(const char* eventDocument) override;
    bool ExtensionQuery() override;
    std::int32_t ExtensionRequest(std::uint32_t a, std::uint32_t b) override;
    std::int32_t ExtensionCall(void* data) override;

    // ---- worker thread: the queue's items -------------------------------------------
    void Detach();
    void OnEventNotify(const std::string& text);
    void HandleDisconnectRequest(std::int32_t itemType);
    void ProcessApiEvents(); // ClientIfc::ProcessEvents on m_clientIfc (no lock)

    // ---- worker thread: the API's callbacks (ClientIfcImpl forwards) ----------------
    void HandleStatsCB(VPNStats& stats);
    void HandleStateCB(std::int32_t state, std::int32_t subState, std::wstring stateText);
    void HandleBannerCB(const std::wstring& banner);
    void HandlePreConnectReminderCB(const std::wstring& reminder);
    void HandleNoticeCB(const std::wstring& notice, std::int32_t messageType, bool sensitive);
    void HandleExitNoticeCB(const std::wstring& notice, std::int32_t returnCode);
    void HandleServiceReadyCB();
    void HandleUserPromptCB(ConnectPromptInfo& prompt);
    void HandleWMHintCB(std::int32_t hint, std::int32_t detail);
    void HandleDefaultHostCB(const std::wstring& host);
    void HandleCertBlockedCB(const std::wstring& server);
    void HandleCertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                             bool allowImport);
    // any thread: the API's "events waiting" signal; takes only the queue's lock.
    void HandleEventAvailable();

    // ---- lifecycle helpers (caller holds m_lock) ------------------------------------
    std::int32_t InitiateStopProcess();

    // ---- notice delivery (caller holds m_lock) --------------------------------------
    void SendXmlNotice(XmlUINotice& notice);
    void ClosePopup(const std::string& popupId, bool warnIfMissing);

    // ---- connection state and the tile (caller holds m_lock) ------------------------
    void ConnectToHost(const std::wstring& host);
    void SetSubstatus(XmlUINotice& notice, const std::wstring* text);
    static void SetLabelValue(XmlUINotice& notice, const char* id, const wchar_t* text);
    static void SetTileLabel(XmlUINotice& notice, const wchar_t* value, const wchar_t* tooltip);
    // The tile's controls of the setup notice.
    void AddTileSetup(XmlUINotice& notice);
    void SendSetupPage();

    // ---- headend list (caller holds m_lock) -----------------------------------------
    XmlUICtrl PopulateHeadendCombobox(XmlUINotice& notice);
    void UpdateHeadendTooltip(XmlUINotice& notice, XmlUICtrl& combobox);
    static void SetHeadendTooltip(XmlUINotice& notice, const wchar_t* tooltip);
    bool IsSelectedHostKnown();

    // ---- notices (caller holds m_lock) ----------------------------------------------
    // `text` is UTF-8; null (a text that did not convert) leaves the popup's "value" unset.
    void ShowNotification(const char* text, bool sensitive);
    void CloseEphemeralAlert();
    // `text` is UTF-8; null (a text that did not convert) leaves the label's "value" unset.
    void ShowExitConfirmation(const char* text);
    void SendQuitNotice(std::int32_t returnCode);

    // ---- statistics (caller holds m_lock) -------------------------------------------
    void AddStatisticsSetup(XmlUINotice& notice);
    static std::wstring FormatRouteNote(std::uint16_t shown, std::uint16_t applied);
    void SetExportButtonDisabled(bool disabled);

    // ---- credential prompts (caller holds m_lock) -----------------------------------
    void PopulatePromptLayout(XmlUINotice& notice, ConnectPromptInfo& info);
    void PopulateBrowserPromptLayout(XmlUINotice& notice, ConnectPromptInfo& info, bool& external);
    bool hasOnlyBrowserPromptEntry(ConnectPromptInfo& info, bool& hasBrowserEntry);
    void EnableDisableUserPrompt(XmlUINotice& notice, ConnectPromptInfo& info, bool enable);
    bool SaveUserPrompt(const XmlUIEvent& event, ConnectPromptInfo& info);
    void HideBrowserDialog();
    void CancelUserPrompt();

    // ---- preferences (caller holds m_lock) ------------------------------------------
    void RefreshPrefs(XmlUINotice* notice);
    void LoadPreferences(XmlUINotice& notice, const std::shared_ptr<PreferenceInfo>& info);
    void DisablePreferences(XmlUINotice& notice, const std::shared_ptr<PreferenceInfo>& info);
    void SavePreferences(const XmlUIEvent& event, const std::shared_ptr<PreferenceInfo>& info);

    // ---- text protection (worker thread, caller holds m_lock) -----------------------
    std::int32_t encryptString(const std::wstring& clear, std::string& protectedOut);
    std::int32_t decryptString(SecureWString& text);
    void loadDataCrypt();

    // ---- event actions by feature (worker thread, caller holds m_lock) --------------
    void OnPromptEvent(ControlKind kind, const XmlUIEvent& event);   // kinds 2-6
    void OnStatsEvent(ControlKind kind, const XmlUIEvent& event);    // kinds 11, 12, 14, 15
    void OnPreferenceEvent(const XmlUIEvent& event);                 // kind 13
    void OnQuestionEvent(ControlKind kind, const XmlUIEvent& event); // kinds 7-10, 16-19
    void OnMessageEvent(ControlKind kind, const XmlUIEvent& event);  // kinds 20-22

    // ---- for tests: a read-only look at the state (any thread, takes m_lock) --------
    std::int32_t VpnState();
    std::wstring SelectedHost();
    std::wstring PendingConnectHost();
    std::wstring ConnectParam();
    bool StartBeforeLogon();
    bool AutoLaunched();
    bool StopRequested();
    ControlKind LookupControl(const std::string& handlerName);
    bool IsPopupOpen(const std::string& popupId);

private:
    // ---- members (declaration order as the design fixes it) -------------------------
    std::unique_ptr<ClientIfcImpl> m_clientIfc;
    std::unique_ptr<CDataCrypt> m_dataCrypt;
    std::uintptr_t m_hostContext = 0;
    bool m_apiAttached = false;
    bool m_autoLaunched = false;
    bool m_stopRequested = false;
    bool m_startBeforeLogon = false;
    bool m_credentialDialogOpen = false;
    bool m_browserDialogOpen = false;
    bool m_browserPromptFlag = false;
    bool m_bannerOpen = false;
    bool m_prefsLoaded = false;
    std::wstring m_pendingConnectHost;
    std::wstring m_defaultHost;
    std::wstring m_selectedHost;
    bool m_selectedHostKnown = false;
    std::wstring m_connectParam;
    std::string m_pendingSubstatus;
    std::wstring m_lastStatsText;
    StatsFingerprint m_lastStatsValues;
    std::int32_t m_vpnState = -1;
    std::int32_t m_vpnStateDetail = 0;
    ConnectPromptInfo* m_connectPromptInfo = nullptr;
    std::shared_ptr<PreferenceInfo> m_preferenceInfo;
    std::unique_ptr<CEventQueueProcessor> m_processor;
    EventQueue m_eventQueue;
    std::set<std::string> m_openPopups;
    ControlRegistry m_controls;
    IPresentationCB* m_presentationCB = nullptr;
    std::map<std::string, PreferenceId> m_prefControls;
    CManualLock m_lock{500};

    // ---- private helpers by feature: each feature adds its own in its section -------
    // [core]
    // Guards the lifetime of m_clientIfc (its creation and destruction) against
    // IsUIEnabled, which takes no module lock: a host may ask from its own thread while the
    // worker thread holds m_lock. Taken after m_lock when both are held.
    std::mutex m_apiObjectLock;
    // Waits without time limit for the worker thread to end; a failed wait is logged under
    // `function` and the thread is given up (CThread::StaticKill).
    void WaitForWorker(const char* function);
    // Destroys m_clientIfc under m_apiObjectLock.
    void DestroyClientIfc();
    // [tile]
    // `text` in UTF-8 as the value of `name`; a text that does not convert leaves the
    // attribute as it was (unset, or its earlier value).
    static void SetWideAttribute(const XmlNode& node, const char* name, const std::wstring& text);
    // The answer of ClientIfc::isOperatingMode; false without an API object. Caller holds
    // m_lock.
    bool IsOperatingMode(std::uint32_t mode);
    // DisablePreferences on `notice` when a preference set is held. Caller holds m_lock.
    void DisablePreferencesIfHeld(XmlUINotice& notice);
    // The disconnected state closes the credential, browser and banner popups. Caller
    // holds m_lock.
    void CloseDialogsOnDisconnect();
    // Ends a Stop that had to wait for the disconnect. Caller holds m_lock.
    void CompleteRequestedStop();
    // The tile's events (kinds ActionPress and HeadendSelect). Caller holds m_lock.
    void OnActionPress(const XmlUIEvent& event);
    void OnHeadendSelect(const XmlUIEvent& event);
    // HandleStateCB's looks, one per group of states: each adds the state's controls to
    // `notice` (which already carries the tray text and the reset button), sends it and
    // does what follows the state. Caller holds m_lock.
    void ShowInitializingOrDisconnecting(XmlUINotice& notice);
    // Connected, reconnecting, pausing and paused; `stateChanged` when `state` differs from
    // the state reported before.
    void ShowTunnelUp(XmlUINotice& notice, std::int32_t state, std::int32_t subState,
                      const std::wstring& stateText, bool stateChanged);
    void ShowDisconnected(XmlUINotice& notice);
    void ShowConnecting(XmlUINotice& notice);
    // [stats]
    // The connected tile's two lines of a statistics report: time connected (and the
    // session's end) and the server address family. Caller holds m_lock.
    void AddStatsTileLines(XmlUINotice& notice, const VPNStats& stats);
    // [prompts]
    // The credential or browser popup still shown belongs to a prompt that an automatic
    // submit already handed back (m_connectPromptInfo is then null): a cancel or close only
    // closes the popups. Cleared when a prompt becomes current or the popups are cancelled.
    // Worker thread, under m_lock.
    bool m_shownPromptHandedBack = false;
    // What the end of a prompt does to the browser popup's flags.
    enum class BrowserPopupEnd
    {
        Untouched,     // hidden or not concerned: m_browserDialogOpen and m_browserPromptFlag stay
        Closed,        // closed: m_browserDialogOpen cleared, m_browserPromptFlag stays
        ClosedAndFlag, // closed, and the tile's button stops acting as the sign-on's Cancel
    };
    // The end of a prompt in the module's flags: the credential popup is no longer shown
    // and no prompt is current; `browser` says what becomes of the browser popup's flags,
    // `forgetHandedBack` clears m_shownPromptHandedBack. The caller closes the popups
    // themselves. Caller holds m_lock.
    void EndPrompt(BrowserPopupEnd browser, bool forgetHandedBack = false);
    // OnPromptEvent's kinds, one function each (PromptCancel is CancelUserPrompt). Caller
    // holds m_lock.
    void OnGroupSelect(const XmlUIEvent& event);
    void OnPromptSubmit(const XmlUIEvent& event);
    void OnEnrollCertificate(const XmlUIEvent& event);
    void OnBrowserError(const XmlUIEvent& event);
    // [notices]
    // The web-page request of a type-5 notice. `json` is the shown text (for a sensitive
    // notice its protected form, which is not JSON); null when the notice's text did not
    // convert to UTF-8. Caller holds m_lock.
    void ShowWebPageRequest(const SecureString* json, bool sensitive);
    // The short-lived alert; it replaces one that is shown. `text` as for
    // ShowWebPageRequest. Caller holds m_lock.
    void ShowEphemeralAlert(const SecureString* text, bool sensitive);
    // The answer to the login banner (kinds BannerAccept and BannerDecline). Caller holds
    // m_lock.
    void AnswerBanner(bool accept);
    // [preferences]
};
