// The contract's two-call buffer protocol for texts passed out (GetIdentity, GetLabel,
// GetDisplayVersion, Encrypt, Decrypt), for both sides: with a null buffer or a size
// smaller than needed, the callee stores the needed size (NUL included) and returns -3;
// otherwise it copies the text, returns 0 and leaves the size alone.
//
// Plain functions over the caller's buffers: no state, no lock, any thread.
#pragma once

#include "gui_sdk/src/Plugins/PresentationPluginCommon/IPresentationPlugin.h"

#include <cstdint>
#include <cstring>
#include <string>

// Callee: whether `needed` bytes fit the caller's buffer. 0 when they do; -3 (with the
// needed size stored) when the buffer is missing or too small; -4 without a size pointer.
inline std::int32_t PresentationBufferFits(const char* buffer, std::uint32_t* size,
                                           std::uint32_t needed)
{
    if (!size)
        return PRESENTATION_NULL_POINTER;
    if (!buffer || *size < needed)
    {
        *size = needed;
        return PRESENTATION_BUFFER_TOO_SMALL;
    }
    return PRESENTATION_OK;
}

// Caller: asks `query(char* buffer, std::uint32_t* size)` for the size, then for the text,
// which lands in `text`. 0 on success; the callee's code when either call fails, -3 when the
// callee asks for no or more than `limit` bytes.
template <typename Query>
std::int32_t PresentationReadText(Query&& query, std::string& text,
                                  std::uint32_t limit = 1024u * 1024u)
{
    text.clear();
    std::uint32_t size = 0;
    std::int32_t rc = query(nullptr, &size);
    if (rc != PRESENTATION_BUFFER_TOO_SMALL)
        return rc == PRESENTATION_OK ? PRESENTATION_WRONG_STATE : rc;
    if (size == 0 || size > limit)
        return PRESENTATION_BUFFER_TOO_SMALL;
    text.assign(size, '\0');
    rc = query(&text[0], &size);
    if (rc != PRESENTATION_OK)
    {
        text.clear();
        return rc;
    }
    text.resize(strnlen(text.c_str(), text.size()));
    return PRESENTATION_OK;
}
