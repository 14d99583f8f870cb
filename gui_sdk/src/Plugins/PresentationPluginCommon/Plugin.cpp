// Plugin: the exported base class of every plug-in object. Its destructor is defined here
// so that the class's virtual table and type information live in this library.
#include "gui_sdk/src/Plugins/PresentationPluginCommon/Plugin.h"

Plugin::Plugin() = default;

Plugin::Plugin(const Plugin& /*other*/) {}

Plugin& Plugin::operator=(const Plugin& /*other*/)
{
    return *this;
}

Plugin::~Plugin() = default;
