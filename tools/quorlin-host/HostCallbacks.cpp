// The host's callbacks for both interfaces; see HostCallbacks.h.
#include "tools/quorlin-host/HostCallbacks.h"

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"

// Routes the plug-in's reports from the object interface and the C tables into one sink. The
// constructor stores this object's address in both tables as context, and the static functions
// cast it back and call the same virtual methods that the object interface uses. Translation
// requests are refused on either way.
CHostCallbacks::CHostCallbacks(IHostSink& sink) : m_sink(sink)
{
    m_cCallbacks.context = this;
    m_cCallbacks.onNotice = &CHostCallbacks::CNotice;
    m_cCallbacks.onStopComplete = &CHostCallbacks::CStopComplete;
    m_cTranslator.context = this;
    m_cTranslator.callA = &CHostCallbacks::CTranslate;
    m_cTranslator.callB = &CHostCallbacks::CTranslate;
}

void CHostCallbacks::OnNotice(std::uintptr_t hostContext, const char* notice)
{
    m_sink.OnPluginNotice(hostContext, notice);
}

void CHostCallbacks::OnStopComplete(std::uintptr_t hostContext)
{
    m_sink.OnPluginStopComplete(hostContext);
}

std::int32_t CHostCallbacks::TranslatorCallA(std::uint32_t, std::uint32_t, std::uint32_t)
{
    return PRESENTATION_NOT_SUPPORTED;
}

std::int32_t CHostCallbacks::TranslatorCallB(std::uint32_t, std::uint32_t, std::uint32_t)
{
    return PRESENTATION_NOT_SUPPORTED;
}

// A null context drops the notice, as there is no object to deliver it to.
void CHostCallbacks::CNotice(void* context, std::uintptr_t hostContext, const char* notice)
{
    if (context)
        static_cast<CHostCallbacks*>(context)->OnNotice(hostContext, notice);
}

void CHostCallbacks::CStopComplete(void* context, std::uintptr_t hostContext)
{
    if (context)
        static_cast<CHostCallbacks*>(context)->OnStopComplete(hostContext);
}

// Serves both callA and callB; the context is not needed because the answer is fixed.
std::int32_t CHostCallbacks::CTranslate(void*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    return PRESENTATION_NOT_SUPPORTED;
}
