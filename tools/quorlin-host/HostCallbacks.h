// The host's callbacks for both ways into the plug-in: the object interface's
// IPresentationCB (and ITranslator), and the C interface's callback tables. Whichever
// interface delivers them, notices and stop completions end up in one IHostSink.
//
// Ownership and lifetime: the host owns a CHostCallbacks and keeps it alive from Register
// until Unregister has returned (the plug-in holds pointers to it and to its C tables).
// The sink must outlive the callbacks.
// Threads: the callbacks come on the plug-in's worker thread and, during Start, on the
// host thread that called Start; never two at a time. The plug-in holds its lock while it
// calls, so the sink must only record what it is told and return: it must not call back
// into the plug-in.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/ITranslator.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"

#include <cstdint>

// Where the plug-in's reports go. Called on the threads described above.
class IHostSink
{
public:
    // `notice` is valid only during the call.
    virtual void OnPluginNotice(std::uintptr_t hostContext, const char* notice) = 0;
    virtual void OnPluginStopComplete(std::uintptr_t hostContext) = 0;

protected:
    ~IHostSink() = default;
};

class CHostCallbacks final : public IPresentationCB, public ITranslator
{
public:
    explicit CHostCallbacks(IHostSink& sink);
    CHostCallbacks(const CHostCallbacks&) = delete;
    CHostCallbacks& operator=(const CHostCallbacks&) = delete;

    // IPresentationCB
    void OnNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnStopComplete(std::uintptr_t hostContext) override;
    // ITranslator: this host offers no translation service; both answer -2.
    std::int32_t TranslatorCallA(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    std::int32_t TranslatorCallB(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;

    // The tables that a C host hands to Register; they point back at this object.
    const HostPresentationCallbacks* CCallbacks() const { return &m_cCallbacks; }
    const HostTranslatorCallbacks* CTranslator() const { return &m_cTranslator; }

private:
    static void CNotice(void* context, std::uintptr_t hostContext, const char* notice);
    static void CStopComplete(void* context, std::uintptr_t hostContext);
    static std::int32_t CTranslate(void* context, std::uint32_t a, std::uint32_t b,
                                   std::uint32_t c);

    IHostSink& m_sink;
    HostPresentationCallbacks m_cCallbacks{};
    HostTranslatorCallbacks m_cTranslator{};
};
