// CPresentationPluginShim: the C-based plug-in over the object interface. It creates the
// library's own presentation plug-in (through CreatePlugin), forwards every function of
// the C table to the plug-in's operation of the same name, and in the other direction
// implements IPresentationCB and ITranslator by calling the host's C callback tables.
//
// Ownership and lifetime: one shim per table handed out; the table's `handle` is the shim.
// The shim owns the plug-in (released through DisposePlugin when the shim goes). The host
// callback tables are the host's; the shim holds them from a successful Register until a
// successful Unregister.
//
// Threads: the table functions run on the host thread and add no lock: they inherit the
// plug-in's. OnNotice and OnStopComplete are called by the plug-in on its worker thread
// (OnNotice also on the host thread during Start). The host tables are written only while
// the plug-in's worker thread is not running (before Start, after the stop completed), so
// they need no lock of their own.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationCB.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/ITranslator.h"
#include "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods.h"

#include <cstdint>

constexpr const char* PRESENTATION_SHIM_SOURCE =
    "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginShim";
constexpr const char* PRESENTATION_CBASED_SOURCE =
    "gui_sdk/src/Plugins/PresentationPluginCommon/PresentationPluginCbasedMethods";

class CPresentationPluginShim : public IPresentationCB, public ITranslator
{
public:
    // Creates the plug-in for "com.tovrin.wendral.presentation"; Plugin() is null when that
    // failed (logged).
    CPresentationPluginShim();
    ~CPresentationPluginShim() override;
    CPresentationPluginShim(const CPresentationPluginShim&) = delete;
    CPresentationPluginShim& operator=(const CPresentationPluginShim&) = delete;

    // IPresentationCB (worker thread; host thread during Start). Dropped without host
    // tables.
    void OnNotice(std::uintptr_t hostContext, const char* notice) override;
    void OnStopComplete(std::uintptr_t hostContext) override;
    // ITranslator: -10 without a host translator table.
    std::int32_t TranslatorCallA(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    std::int32_t TranslatorCallB(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;

    IPresentationPlugin* Plugin() const { return m_plugin; }

    // Fills the twelve functions of `table` and its size; the handle is this shim.
    void FillTable(PresentationPluginCTable& table);

    // Host thread: the table's Register and Unregister (see the C header for the rules).
    std::int32_t Register(const char* commandLine, std::uintptr_t hostContext,
                          const HostPresentationCallbacks* callbacks,
                          const HostTranslatorCallbacks* translator);
    std::int32_t Unregister();

private:
    IPresentationPlugin* m_plugin = nullptr; // owned; released through DisposePlugin
    const HostPresentationCallbacks* m_hostCallbacks = nullptr; // the host's
    const HostTranslatorCallbacks* m_hostTranslator = nullptr;  // the host's
};

// The C-based plug-in's creation and disposal (called by CreateCbasedPlugin and
// DisposeCbasedPlugin after their name check). Any thread; the registry of handed-out
// tables has a mutex of its own.
PresentationPluginCTable* CreateCbasedPresentationPlugin();
bool DisposeCbasedPresentationPlugin(PresentationPluginCTable* table);
