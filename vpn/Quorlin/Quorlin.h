// CVpnQuorlin: the VPN presentation module. The host creates it through CreatePlugin and
// drives it through the presentation contract (IPresentationPluginV3); it attaches to the
// VPN client API through ClientIfcImpl, does all its work on one worker thread
// (CEventQueueProcessor over m_eventQueue) and talks to the host only through notice
// documents (SendXmlNotice) and OnStopComplete.
//
// Threads and locks: every declaration below opens its comment with a thread tag (the
// words are defined in ThreadTags.h). In short: Register, Start, Stop, Unregister and
// EventNotification run on host threads and take m_lock; the identity queries,
// IsUIEnabled, Encrypt, Decrypt and the extension slots may come on any thread and take
// no m_lock; every Handle...CB, OnEventNotify, HandleDisconnectRequest and Detach run on
// the worker thread and take m_lock; HandleEventAvailable comes on any thread. m_lock is
// re-entrant; the helpers tagged "holds m_lock" take no lock. Where more than one lock is
// held they are taken in this order: m_lock first, then m_apiObjectLock or the queue's
// lock (never both).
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
//   QuorlinButtons.cpp      buttons with their handlers registered (AddButton)
//   QuorlinStats.cpp        statistics page; its export and reset in QuorlinStatsExport.cpp
//   QuorlinPrompts.cpp      credential prompts: the prompt's arrival and the credential popup
//   QuorlinPromptAnswers.cpp credential prompts: submit, cancel, group change, enrolment
//   QuorlinPromptFields.cpp the table of prompt field types (credential form, preferences)
//   QuorlinWebSignOn.cpp    web sign-on: the browser popup and its errors
//   QuorlinNotices.cpp      the VPN client's notices and exit notices
//   QuorlinQuestions.cpp    banner, reminder and certificate questions
//   QuorlinPreferences.cpp  the preferences page
#pragma once

#include "QuorlinVersion.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginExports.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"
#include "platform/runtime/CManualLock.h"
#include "platform/runtime/SecureString.h"
#include "platform/vpnapi/VpnData.h"
#include "vpn/Quorlin/ApiListCopy.h"
#include "vpn/Quorlin/ControlRegistry.h"
#include "vpn/Quorlin/EventQueue.h"
#include "xmlui/XmlUIEvent.h"
#include "xmlui/XmlUINotice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CDataCrypt;
class ClientIfcImpl;

// [any thread; no lock] The source path that every record of the module carries.
constexpr const char* QUORLIN_SOURCE = "vpn/Quorlin/Quorlin";
// [any thread; no lock] The module's identity and the two interface names.
constexpr const char* QUORLIN_IDENTITY = "com.tovrin.wendral.presentation.vpn";
constexpr const char* QUORLIN_INTERFACE_CPP = PRESENTATION_INTERFACE_OBJECT;
constexpr const char* QUORLIN_INTERFACE_C = PRESENTATION_INTERFACE_C;
// [any thread; no lock] The product's version (QuorlinVersion.h, generated from the build's one
// version number).
constexpr const char* QUORLIN_DISPLAY_VERSION = QUORLIN_VERSION_TEXT;

// [worker thread; holds m_lock] The statistics feature's record of the applied route counts
// of the last send of the route lists (m_lastStatsValues; the routes and the firewall rules
// themselves are kept whole, CApiListCopy); declared here because the core state holds it.
struct StatsFingerprint
{
    std::uint16_t appliedNonsecureV4 = 0;
    std::uint16_t appliedNonsecureV6 = 0;
    std::uint16_t appliedSecureV4 = 0;
    std::uint16_t appliedSecureV6 = 0;
    // [any thread; no lock]
    bool operator==(const StatsFingerprint& o) const
    {
        return appliedNonsecureV4 == o.appliedNonsecureV4 &&
               appliedNonsecureV6 == o.appliedNonsecureV6 && appliedSecureV4 == o.appliedSecureV4 &&
               appliedSecureV6 == o.appliedSecureV6;
    }
    // [any thread; no lock]
    bool operator!=(const StatsFingerprint& o) const { return !(*this == o); }
};

// [any thread; no lock] The prompt has no credential popup submit button (no OK). Part of
// the credential prompts (QuorlinPrompts.cpp); the prompt tests read it too.
bool isSubmitButtonSuppressed(const ConnectPromptInfo& info);

// Every declaration carries its own thread tag. One section per feature file below, in the
// order of the list above; each section holds the feature's entries (public: the contract,
// the queue's items, the API's callbacks that ClientIfcImpl forwards, the tests' read-only
// looks) and then its own helpers and members (private). Tests, benchmarks and fuzz
// targets reach the private helpers only through CVpnQuorlinTestAccess
// (vpn/Quorlin/QuorlinTestAccess.h), which calls them with m_lock held. A member or helper
// that a change adds goes into its feature's section.
class CVpnQuorlin final : public IPresentationPluginV3
{
    // ==== Quorlin.cpp: lifecycle, identity, EventNotification, Detach, notice delivery ====
public:
    // [host thread; no lock] Made by CreatePlugin, directly or for the C shim.
    CVpnQuorlin();
    // [host thread; takes m_lock] Only to see whether the API is still attached; a forced
    // stop then waits for the worker thread with no lock held. Throws nothing: what fails
    // on the way is logged and the rest of the disposal goes on. Final, so that slot 1 can
    // destroy the whole object where the contract gives it the scalar deleting destructor
    // (Plugin.h); the host destroys it only through slot 1.
    ~CVpnQuorlin();
    PRESENTATION_SCALAR_DELETING_DESTRUCTOR(CVpnQuorlin)
    // [any thread; no lock] Not copyable.
    CVpnQuorlin(const CVpnQuorlin&) = delete;
    // [any thread; no lock] Not copyable.
    CVpnQuorlin& operator=(const CVpnQuorlin&) = delete;

    // ---- the contract ---------------------------------------------------------------
    // Every operation is an entry from outside and throws nothing: an exception inside is
    // logged once (level E, under the operation's name) and answered with the operation's
    // failure, -10 for the codes and false for the boolean queries.
    // [any thread; no lock]
    bool SupportsInterface(const char* interfaceName, std::uint32_t version) override;
    // [host thread; takes m_lock]
    std::int32_t Register(const char* commandLine, std::uintptr_t hostContext,
                          IPresentationCB* callback, ITranslator* translator) override;
    // [host thread; takes m_lock] The setup notice goes to the host on this thread.
    std::int32_t Start() override;
    // [host thread; takes m_lock]
    std::int32_t Stop(std::uint32_t reason) override;
    // [host thread; takes m_lock] Without a completed stop it releases m_lock while it waits
    // for the worker thread and while it detaches and destroys the API object.
    std::int32_t Unregister() override;
    // [any thread; takes m_apiObjectLock]
    bool IsUIEnabled() override;
    // [any thread; no lock]
    std::int32_t GetIdentity(char* buffer, std::uint32_t* size) override;
    // [any thread; no lock]
    std::int32_t GetLabel(char* buffer, std::uint32_t* size) override;
    // [any thread; no lock]
    std::int32_t GetDisplayVersion(char* buffer, std::uint32_t* size) override;
    // [any thread; no lock] At any time after creation: it reads m_dataCryptInUse, which
    // the first successful Start sets once. The worker thread calls it too
    // (encryptString), with m_lock held.
    std::int32_t Encrypt(const char* clearText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override;
    // [any thread; no lock] As Encrypt (the worker thread's caller is decryptString).
    std::int32_t Decrypt(const char* hexText, std::uint32_t length, char* buffer,
                         std::uint32_t* size) override;
    // [host thread; takes m_lock]
    std::int32_t EventNotification(const char* eventDocument) override;
    // [any thread; no lock]
    bool ExtensionQuery() override;
    // [any thread; no lock]
    std::int32_t ExtensionRequest(std::uint32_t a, std::uint32_t b) override;
    // [any thread; no lock]
    std::int32_t ExtensionCall(void* data) override;

    // ---- the queue's items and the API's signals --------------------------------------
    // [worker thread; takes m_lock] The stop item. Calls OnStopComplete with m_lock held.
    void Detach();
    // [worker thread; takes m_lock] Work of kind `type` failed while a stop may wait for
    // the disconnect: a failed disconnect request starts the stop now, with the tunnel as
    // it is; failed API events (a report lost on the way) start it once the client says
    // that the tunnel is down.
    void WorkFailed(std::int32_t type);
    // [worker thread; no lock] ClientIfc::ProcessEvents on m_clientIfc; the callbacks that
    // it delivers take m_lock each.
    void ProcessApiEvents();
    // [worker thread; takes m_lock]
    void HandleServiceReadyCB();
    // [any thread; takes the queue's lock] The API's "events waiting" signal; m_lock is not
    // taken, and nothing is allocated (EventQueue::Signal).
    void HandleEventAvailable() noexcept;
    // [worker thread; takes m_lock] False while a stop waits for the disconnect or is
    // queued: ClientIfcImpl then passes statistics reports over.
    bool AcceptsStatsReports();

    // ---- for tests: a read-only look at the state -------------------------------------
    // [any thread; takes m_lock]
    std::int32_t VpnState();
    // [any thread; takes m_lock]
    std::wstring SelectedHost();
    // [any thread; takes m_lock]
    std::wstring PendingConnectHost();
    // [any thread; takes m_lock]
    std::wstring ConnectParam();
    // [any thread; takes m_lock]
    bool StartBeforeLogon();
    // [any thread; takes m_lock]
    bool AutoLaunched();
    // [any thread; takes m_lock]
    bool StopRequested();
    // [any thread; takes m_lock]
    ControlKind LookupControl(const std::string& handlerName);
    // [any thread; takes m_lock]
    bool IsPopupOpen(const std::string& popupId);

private:
    friend class CVpnQuorlinTestAccess;

    // ---- the module's core state ------------------------------------------------------
    // One fixed order: the API objects the module owns, the host context and the state
    // flags, the hosts and texts, the last reports, the current prompt and preferences, the
    // worker thread and its queue, the registries, the host's callback, the lock. It is kept
    // as it is, and a member that a change adds goes into its feature's section, so that
    // changes to different features do not meet here and a change to this block is a
    // change to the module's core state. Nothing depends on the order at run time: the host
    // sees only the table of virtual functions, no initialiser reads another member, and the
    // destructor ends the worker thread and empties the queue before any member goes.
    //
    // Every member is [any thread; holds m_lock] except: m_clientIfc, which IsUIEnabled
    // also reads under m_apiObjectLock alone and ProcessApiEvents on the worker thread with
    // no lock (only that thread destroys it while it runs); m_dataCryptInUse, which Encrypt and
    // Decrypt read with no lock (set once, kept until the destructor); m_eventQueue, which guards
    // itself with the queue's lock; and m_lock.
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

    // ---- lifecycle --------------------------------------------------------------------
    // [any thread; no lock] Guards the lifetime of m_clientIfc (its creation and
    // destruction) against IsUIEnabled, which takes no module lock: a host may ask from its
    // own thread while the worker thread holds m_lock. Taken after m_lock when both are held.
    std::mutex m_apiObjectLock;
    // [host thread; no lock] Waits without time limit for the worker thread to end; a failed
    // wait is logged under `function` and the thread is given up (CThread::StaticKill). The
    // caller may hold m_lock only once the worker thread needs it no more (its stop item is
    // done).
    void WaitForWorker(const char* function);
    // [any thread; takes m_apiObjectLock] Destroys m_clientIfc, outside that lock.
    void DestroyClientIfc();
    // The bodies of the contract's operations, which run behind the barrier of the
    // operation of the same name and may throw. The tags are the operations'.
    // [host thread; takes m_lock] Changes nothing of the module unless it succeeds.
    std::int32_t DoRegister(const char* commandLine, std::uintptr_t hostContext,
                            IPresentationCB* callback, ITranslator* translator);
    // [host thread; takes m_lock] A start that fails part-way is rolled back.
    std::int32_t DoStart();
    // [host thread; takes m_lock]
    std::int32_t DoStop(std::uint32_t reason);
    // [host thread; takes m_lock] As Unregister.
    std::int32_t DoUnregister();
    // [host thread; takes m_lock]
    std::int32_t DoEventNotification(const char* eventDocument);
    // [host thread; takes m_lock] The destructor's work, which may throw.
    void Dispose();
    // [host thread; holds m_lock] Start's steps from the API object to the worker thread,
    // which is started last; false when the thread could not be started. May throw.
    bool AttachAndSetUp();
    // [host thread; holds m_lock] Undoes a start that failed: the client detached and
    // destroyed; the worker thread was not started.
    void RollBackStart() noexcept;
    // [any thread; holds m_lock] Detaches m_clientIfc (logged under `function` if its detach
    // throws); m_apiAttached is false afterwards in any case.
    void DetachClient(const char* function) noexcept;
    // [host thread; holds m_lock] What the command line asks for.
    struct CommandLineFlags
    {
        bool startBeforeLogon = false;
        bool autoLaunched = false;
        std::wstring connectHost;
        std::wstring connectParam;
    };
    // [host thread; holds m_lock] The command line's flags; changes nothing.
    static CommandLineFlags ParseCommandLine(const std::wstring& line);
    // [host thread; holds m_lock] A stop was queued while the API is attached: a worker
    // thread that has ended without a stop item (it logged why) is started again, so that
    // the stop still completes with OnStopComplete on the worker thread.
    void RestartEndedWorker();
    // [any thread; holds m_lock] From Stop (host thread) and from the disconnect that a
    // Stop waited for (worker thread).
    std::int32_t InitiateStopProcess();

    // ---- notice delivery --------------------------------------------------------------
    // [any thread; holds m_lock] On the host thread during Start, on the worker thread
    // otherwise. Calls OnNotice with m_lock held.
    void SendXmlNotice(XmlUINotice& notice);
    // [worker thread; holds m_lock]
    void ClosePopup(const std::string& popupId, bool warnIfMissing);
    // [any thread; holds m_lock] The text of the notice being handed to the host, kept for
    // the next notice so that printing reuses its memory; in use while OnNotice runs.
    std::string m_noticeText;
    // [any thread; holds m_lock] True while OnNotice runs with m_noticeText.
    bool m_noticeTextInUse = false;
    // [any thread; holds m_lock] Marks m_noticeText in use for a scope.
    struct NoticeTextInUse
    {
        explicit NoticeTextInUse(bool& flag) : m_flag(flag) { m_flag = true; }
        ~NoticeTextInUse() { m_flag = false; }
        NoticeTextInUse(const NoticeTextInUse&) = delete;
        NoticeTextInUse& operator=(const NoticeTextInUse&) = delete;
        bool& m_flag;
    };
    // [any thread; no lock] The most capacity of m_noticeText kept from one notice to the
    // next: the largest statistics report that comes every second (200,000 routes are 22 MB),
    // so that a stream of such reports prints into memory already touched.
    static constexpr std::size_t KeptNoticeCapacity = 32 * 1024 * 1024;
    // [any thread; no lock] A buffer larger than this is given back after a quiet period
    // (XmlPoolBlocks's) in which no notice needed more; Stop gives it back.
    static constexpr std::size_t QuietNoticeCapacity = 1024 * 1024;
    // [any thread; holds m_lock] The last time a notice needed more than QuietNoticeCapacity.
    std::chrono::steady_clock::time_point m_noticeTextBusy{};
    // [worker thread; holds m_lock] The working texts of a statistics report (a wide text
    // such as the tile's line, the proxy with its port, a text's narrow form), kept from one
    // report to the next as the notice buffer is.
    std::wstring m_statsText;
    std::wstring m_statsProxy;
    std::string m_statsNarrow;

    // ==== QuorlinCrypt.cpp: Encrypt, Decrypt and the module's text protection ===========
    // [any thread; no lock] As Encrypt and Decrypt, whose barriers call them.
    std::int32_t EncryptUnguarded(const char* clearText, std::uint32_t length, char* buffer,
                                  std::uint32_t* size);
    // [any thread; no lock] As Decrypt.
    std::int32_t DecryptUnguarded(const char* hexText, std::uint32_t length, char* buffer,
                                  std::uint32_t* size);
    // [worker thread; holds m_lock]
    std::int32_t encryptString(const std::wstring& clear, std::string& protectedOut);
    // [worker thread; holds m_lock] The same for a UTF-8 text; null is refused as Encrypt
    // refuses a null text.
    std::int32_t encryptString(const SecureString* clear, std::string& protectedOut);
    // [worker thread; holds m_lock]
    std::int32_t decryptString(SecureWString& text);
    // [host thread; holds m_lock] From Start. Makes the data-protection object once; later
    // calls keep it.
    void loadDataCrypt();
    // [any thread; no lock] m_dataCrypt as Encrypt and Decrypt read it. Set once, by the
    // first Start whose loadDataCrypt succeeds (under m_lock); the object is then kept until
    // the destructor, which the host never runs concurrently with them.
    std::atomic<CDataCrypt*> m_dataCryptInUse{nullptr};

    // ==== QuorlinDispatch.cpp: OnEventNotify and the tile's events ======================
public:
    // [worker thread; takes m_lock]
    void OnEventNotify(const std::string& text);

private:
    // [worker thread; holds m_lock] The tile's event of kind ActionPress.
    void OnActionPress(const XmlUIEvent& event);
    // [worker thread; holds m_lock] The tile's event of kind HeadendSelect.
    void OnHeadendSelect(const XmlUIEvent& event);

    // ==== QuorlinState.cpp: connection state, connect, disconnect, the tile =============
public:
    // [worker thread; takes m_lock]
    void HandleStateCB(std::int32_t state, std::int32_t subState, std::wstring stateText);
    // [worker thread; takes m_lock] The dispatcher calls it too, already holding m_lock.
    void HandleDisconnectRequest(std::int32_t itemType);

private:
    // [worker thread; holds m_lock]
    void ConnectToHost(const std::wstring& host);
    // [worker thread; holds m_lock]
    void SetSubstatus(XmlUINotice& notice, const std::wstring* text);
    // [any thread; no lock]
    static void SetLabelValue(XmlUINotice& notice, const char* id, const wchar_t* text);
    // [host thread; holds m_lock] The tile's controls of the setup notice.
    void AddTileSetup(XmlUINotice& notice);
    // [worker thread; holds m_lock] The answer of ClientIfc::isOperatingMode; false without
    // an API object.
    bool IsOperatingMode(std::uint32_t mode);
    // [worker thread; holds m_lock] DisablePreferences on `notice` when a preference set is
    // held.
    void DisablePreferencesIfHeld(XmlUINotice& notice);
    // [worker thread; holds m_lock] The disconnected state closes the credential, browser
    // and banner popups.
    void CloseDialogsOnDisconnect();
    // [worker thread; holds m_lock] Ends a Stop that had to wait for the disconnect.
    void CompleteRequestedStop();
    // [worker thread; holds m_lock] HandleStateCB's looks, one per group of states: each
    // adds the state's controls to `notice` (which already carries the tray text and the
    // reset button), sends it and does what follows the state.
    void ShowInitializingOrDisconnecting(XmlUINotice& notice);
    // [worker thread; holds m_lock] Connected, reconnecting, pausing and paused;
    // `stateChanged` when `state` differs from the state reported before.
    void ShowTunnelUp(XmlUINotice& notice, std::int32_t state, std::int32_t subState,
                      const std::wstring& stateText, bool stateChanged);
    // [worker thread; holds m_lock]
    void ShowDisconnected(XmlUINotice& notice);
    // [worker thread; holds m_lock]
    void ShowConnecting(XmlUINotice& notice);

    // ==== QuorlinHeadend.cpp: the headend list, default host, window hints ==============
public:
    // [worker thread; takes m_lock]
    void HandleWMHintCB(std::int32_t hint, std::int32_t detail);
    // [worker thread; takes m_lock]
    void HandleDefaultHostCB(const std::wstring& host);

private:
    // [worker thread; holds m_lock]
    XmlUICtrl PopulateHeadendCombobox(XmlUINotice& notice);
    // [worker thread; holds m_lock]
    void UpdateHeadendTooltip(XmlUINotice& notice, XmlUICtrl& combobox);
    // [any thread; no lock]
    static void SetHeadendTooltip(XmlUINotice& notice, const wchar_t* tooltip);
    // [worker thread; holds m_lock]
    bool IsSelectedHostKnown();

    // ==== QuorlinSetup.cpp: the setup notice ============================================
    // [host thread; holds m_lock] The setup notice, sent by Start.
    void SendSetupPage();

    // ==== QuorlinNotification.cpp: the notification popup ===============================
    // [worker thread; holds m_lock] `text` is UTF-8; null (a text that did not convert)
    // leaves the popup's "value" unset.
    void ShowNotification(const char* text, bool sensitive);

    // ==== QuorlinButtons.cpp: buttons with their handlers registered ====================
    // [any thread; holds m_lock] A button `id` (in `row` when given, else in the notice's
    // current element) labelled with the display text of `labelKey` (null: the label is
    // left as it is), its OnPress attached with the submit list `submitIds` (null: none)
    // and registered as `kind` under the popup `parent` (null: top level). On the host
    // thread during Start, on the worker thread otherwise.
    XmlUICtrl AddButton(XmlUINotice& notice, const char* id, const char* labelKey, ControlKind kind,
                        const char* parent, const char* submitIds, const XmlNode* row = nullptr);
    // [worker thread; holds m_lock] A popup's close button `id`, its OnClose registered as
    // `kind` under `parent`.
    void AddCloseButton(XmlUINotice& notice, const char* id, ControlKind kind, const char* parent);

    // ==== QuorlinStats.cpp, QuorlinStatsExport.cpp: statistics page, export and reset =====
    // (the core state holds the last report: m_lastStatsText, m_lastStatsValues)
public:
    // [worker thread; takes m_lock]
    void HandleStatsCB(VPNStats& stats);
    // [any thread; no lock] The note of a route group that shows fewer routes than the API
    // applied (the route lists' builders use it too).
    static std::wstring FormatRouteNote(std::uint16_t shown, std::uint16_t applied);

private:
    // [host thread; holds m_lock] The statistics controls of the setup notice.
    void AddStatisticsSetup(XmlUINotice& notice);
    // [worker thread; holds m_lock]
    void SetExportButtonDisabled(bool disabled);
    // [worker thread; holds m_lock] The connected tile's two lines of a statistics report:
    // time connected (and the session's end) and the server address family; a sub-status
    // line shown by the prompts keeps them out until the next state report.
    void AddStatsTileLines(XmlUINotice& notice, const VPNStats& stats);
    // [worker thread; holds m_lock] The events of kinds StatsReset, StatsExport,
    // ExportFileOk and ExportFileCancel (OnEventNotify calls it).
    void OnStatsEvent(ControlKind kind, const XmlUIEvent& event);
    // [worker thread; holds m_lock] The firewall rules and both route lists as last sent,
    // whole: the change test compares a report's lists with them exactly.
    CFirewallRulesCopy m_lastFirewallRules;
    CRouteListCopy m_lastNonsecureRoutes;
    CRouteListCopy m_lastSecureRoutes;

    // ==== QuorlinPrompts.cpp: the prompt's arrival and the credential popup =============
public:
    // [worker thread; takes m_lock]
    void HandleUserPromptCB(ConnectPromptInfo& prompt);

private:
    // [any thread; no lock] The most bytes of submit lists that one credential popup may
    // carry. The list of every field's id is written on each text and password field (submit
    // on Enter), on the group list and on OK, so the popup grows with the square of its
    // fields (1,000 fields of ten-character ids: 11 MB of lists; 12,000: 1.6 GB). 1 MiB holds
    // the lists of about 320 fields of ten-character ids, or 1,000 of one character; real
    // forms have a few.
    static constexpr std::uint64_t MaxPromptSubmitListBytes = 1024 * 1024;
    // [worker thread; holds m_lock] HandleUserPromptCB's parts, in the order it runs them.
    // The status notice of a prompt (message, the action button, the network-access
    // sub-status); returns the action button, which the browser popup may change.
    XmlUICtrl AddPromptStatus(XmlUINotice& status, const ConnectPromptInfo& prompt);
    // [worker thread; holds m_lock] Closes the popups that a prompt of `promptType` replaces.
    void ReplacePromptPopups(int promptType);
    // [worker thread; holds m_lock] The credential popup of `prompt`.
    void ShowCredentialPopup(ConnectPromptInfo& prompt);
    // [worker thread; holds m_lock] Disables the popups and hands the prompt back at once.
    void AutoSubmitPrompt(ConnectPromptInfo& prompt);
    // [worker thread; holds m_lock] A prompt whose popup would pass that bound is refused:
    // its popups (and an earlier prompt's) are closed, the tile's status line and the
    // message history say so, the reason is logged, and the prompt goes back to the client
    // cancelled, which ends the connection attempt.
    void RefuseOversizedPrompt(ConnectPromptInfo& prompt, std::uint64_t listBytes);
    // [worker thread; holds m_lock]
    void PopulatePromptLayout(XmlUINotice& notice, ConnectPromptInfo& info);
    // [worker thread; holds m_lock] The row of the credential popup's buttons: enrolment,
    // OK (unless suppressed) and Cancel.
    void AddPromptButtons(XmlUINotice& notice, const XmlNode& row, const ConnectPromptInfo& info,
                          const char* submitIds);
    // [worker thread; holds m_lock]
    void EnableDisableUserPrompt(XmlUINotice& notice, ConnectPromptInfo& info, bool enable);

    // ==== QuorlinPromptAnswers.cpp: submit, cancel, group change, enrolment =============
    // [worker thread; holds m_lock] The credential or browser popup still shown belongs to
    // a prompt that an automatic submit already handed back (m_connectPromptInfo is then
    // null): a cancel or close only closes the popups. Cleared when a prompt becomes
    // current or the popups are cancelled.
    bool m_shownPromptHandedBack = false;
    // [worker thread; holds m_lock] What the end of a prompt does to the browser popup's
    // flags.
    enum class BrowserPopupEnd
    {
        Untouched,     // hidden or not concerned: m_browserDialogOpen and m_browserPromptFlag stay
        Closed,        // closed: m_browserDialogOpen cleared, m_browserPromptFlag stays
        ClosedAndFlag, // closed, and the tile's button stops acting as the sign-on's Cancel
    };
    // [worker thread; holds m_lock] The answer to a prompt by cancel or by a browser error
    // begins here: closes the credential popup (while its prompt is current) and the
    // browser popup. True when a prompt is current to be answered; false when there is
    // none, the browser popup's flags then cleared.
    bool ClosePromptPopups();
    // [worker thread; holds m_lock] The end of a prompt in the module's flags: the
    // credential popup is no longer shown and no prompt is current; `browser` says what
    // becomes of the browser popup's flags, `forgetHandedBack` clears
    // m_shownPromptHandedBack. The caller closes the popups themselves.
    void EndPrompt(BrowserPopupEnd browser, bool forgetHandedBack = false);
    // [worker thread; holds m_lock] The events of kinds GroupSelect, PromptCancel,
    // PromptSubmit, PromptEnrollCertificate and BrowserError (OnEventNotify calls it).
    void OnPromptEvent(ControlKind kind, const XmlUIEvent& event);
    // OnPromptEvent's kinds, one function each (PromptCancel is CancelUserPrompt,
    // BrowserError is OnBrowserError of the web sign-on).
    // [worker thread; holds m_lock] The event of kind GroupSelect.
    void OnGroupSelect(const XmlUIEvent& event);
    // [worker thread; holds m_lock] The event of kind PromptSubmit.
    void OnPromptSubmit(const XmlUIEvent& event);
    // [worker thread; holds m_lock] The event of kind PromptEnrollCertificate.
    void OnEnrollCertificate(const XmlUIEvent& event);
    // [worker thread; holds m_lock]
    bool SaveUserPrompt(const XmlUIEvent& event, ConnectPromptInfo& info);
    // [worker thread; holds m_lock] One entry of SaveUserPrompt, read back as its field
    // type says; false when the submit must be refused.
    bool SavePromptEntry(const XmlUIEvent& event, PromptEntry& entry);
    // [worker thread; holds m_lock]
    void CancelUserPrompt();

    // ==== QuorlinPromptFields.cpp: the table of prompt field types ======================
    // (declared in vpn/Quorlin/QuorlinPromptFields.h; no member of this class)

    // ==== QuorlinWebSignOn.cpp: web sign-on: the browser popup and its errors ===========
    // [worker thread; holds m_lock] The browser popup of a web sign-on; an outside browser
    // turns the tile's button into its Cancel, sending `status` again with `action` changed.
    void ShowBrowserPopup(ConnectPromptInfo& prompt, XmlUINotice& status, XmlUICtrl& action);
    // [worker thread; holds m_lock]
    void PopulateBrowserPromptLayout(XmlUINotice& notice, ConnectPromptInfo& info, bool& external);
    // [worker thread; holds m_lock]
    bool hasOnlyBrowserPromptEntry(ConnectPromptInfo& info, bool& hasBrowserEntry);
    // [worker thread; holds m_lock]
    void HideBrowserDialog();
    // [worker thread; holds m_lock] The event of kind BrowserError.
    void OnBrowserError(const XmlUIEvent& event);

    // ==== QuorlinNotices.cpp: the VPN client's notices and exit notices =================
public:
    // [worker thread; takes m_lock]
    void HandleNoticeCB(const std::wstring& notice, std::int32_t messageType, bool sensitive);
    // [worker thread; takes m_lock]
    void HandleExitNoticeCB(const std::wstring& notice, std::int32_t returnCode);

private:
    // [worker thread; holds m_lock] The web-page request of a MessageType::WebPage notice.
    // `json` is the notice's clear text; null when it did not convert to UTF-8. A sensitive
    // request shows the protected forms of its message and of the prompt line, and its
    // address in clear.
    void ShowWebPageRequest(const SecureString* json, bool sensitive);
    // [worker thread; holds m_lock] The short-lived alert; it replaces one that is shown.
    // `text` is the shown text (a sensitive notice's protected form); null when the notice's
    // text did not convert to UTF-8.
    void ShowEphemeralAlert(const SecureString* text, bool sensitive);
    // [worker thread; holds m_lock]
    void CloseEphemeralAlert();
    // [worker thread; holds m_lock] `text` is UTF-8; null (a text that did not convert)
    // leaves the label's "value" unset.
    void ShowExitConfirmation(const char* text);
    // [worker thread; holds m_lock]
    void SendQuitNotice(std::int32_t returnCode);
    // [worker thread; holds m_lock] The events of kinds ExitConfirm, EphemeralAlertOk and
    // EphemeralAlertClose (OnEventNotify calls it).
    void OnMessageEvent(ControlKind kind, const XmlUIEvent& event);

    // ==== QuorlinQuestions.cpp: banner, reminder and certificate questions ==============
public:
    // [worker thread; takes m_lock]
    void HandleBannerCB(const std::wstring& banner);
    // [worker thread; takes m_lock]
    void HandlePreConnectReminderCB(const std::wstring& reminder);
    // [worker thread; takes m_lock]
    void HandleCertBlockedCB(const std::wstring& server);
    // [worker thread; takes m_lock]
    void HandleCertWarningCB(const std::wstring& server, std::vector<std::wstring>& errors,
                             bool allowImport);

private:
    // [worker thread; holds m_lock] One answer of a certificate question: a button, its
    // label and what it means.
    struct QuestionButton
    {
        const char* id;
        const char* labelKey;
        ControlKind kind;
        const char* submitIds;
    };
    // [worker thread; holds m_lock] A certificate question's answers, registered under
    // `popupId`: a button that goes on, one that gives up, and the close button `closeId`,
    // which gives up as well.
    void AddQuestionAnswers(XmlUINotice& popup, const char* popupId, const QuestionButton& goOn,
                            const QuestionButton& giveUp, const char* closeId);
    // [worker thread; holds m_lock] The answer to the login banner (kinds BannerAccept and
    // BannerDecline).
    void AnswerBanner(bool accept);
    // [worker thread; holds m_lock] The events of kinds BannerAccept, BannerDecline,
    // ReminderOk, ReminderClose, CertBlockedSettings, CertBlockedCancel, CertWarningConnect
    // and CertWarningCancel (OnEventNotify calls it).
    void OnQuestionEvent(ControlKind kind, const XmlUIEvent& event);

    // ==== QuorlinPreferences.cpp: the preferences page ==================================
    // [worker thread; holds m_lock]
    void RefreshPrefs(XmlUINotice* notice);
    // [worker thread; holds m_lock]
    void LoadPreferences(XmlUINotice& notice, const std::shared_ptr<PreferenceInfo>& info);
    // [worker thread; holds m_lock]
    void DisablePreferences(XmlUINotice& notice, const std::shared_ptr<PreferenceInfo>& info);
    // [worker thread; holds m_lock]
    void SavePreferences(const XmlUIEvent& event, const std::shared_ptr<PreferenceInfo>& info);
    // [worker thread; holds m_lock] The event of kind PreferenceChange (OnEventNotify calls
    // it).
    void OnPreferenceEvent(const XmlUIEvent& event);
};
