// The browser page's files (tools/quorlin-host/web/), built into the program: the page
// needs nothing from the disk, and the program serves exactly the page it was built with.
// The definitions are generated at build time (EmbedWeb.cmake).
//
// Threads: any; the texts are constant.
#pragma once

#include <string_view>

// The file of this name ("index.html", "app.js", "style.css"); empty when there is none.
std::string_view WebAsset(std::string_view name);
