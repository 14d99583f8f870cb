// CStringUtils: formatting helpers.
//
// Threads: any thread.
#pragma once

#include "platform/runtime/RuntimeExport.h"

#include <string>

class WENDRAL_RUNTIME_API CStringUtils
{
public:
    // printf-style into a wide string (C99 semantics: %s is a narrow text, %ls a wide one).
    // A null format gives an empty text. The format is always our own text, never outside
    // input.
    static std::wstring formatString(const wchar_t* format, ...);
};
