#include "platform/runtime/UITranslator.h"

#include "platform/runtime/TextConv.h"

std::wstring UITranslator::Translate(const char* key)
{
    // English only: the key is the display text.
    if (!key)
        return std::wstring();
    return wendral::AsciiToWide(key);
}
