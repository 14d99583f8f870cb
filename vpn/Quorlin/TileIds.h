// The ids of the tile's controls and of the connect menu item: the names a host finds them
// by in every notice and reports them by in every event. The feature files that write them
// and the tests that read them back name them from here.
//
// Ownership and lifetime: string literals, for the whole life of the process.
// Threads: [any thread; no lock] constants only.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/ThreadTags.h"

// [any thread; no lock] Every id below.
inline constexpr const char* TileLabelId = "simple_tile_label";
inline constexpr const char* HeadendId = "simple_headend_combobox";
inline constexpr const char* ActionButtonId = "simple_action_btn";
inline constexpr const char* StatusId = "simple_status";
inline constexpr const char* SubstatusLeftId = "simple_substatus_left";
inline constexpr const char* SubstatusRightId = "simple_substatus_right";
inline constexpr const char* SubstatusFullId = "simple_substatus_full";
inline constexpr const char* MenuItemId = "vpn_connect_toggle_menu_item";
