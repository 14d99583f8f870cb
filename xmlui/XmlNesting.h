// The nesting check of XmlDoc::Parse. The parser recurses once per level of element
// nesting and its text comes from outside: a few kilobytes of "<a>" would exhaust the
// stack, so a text is measured before it is parsed. Used by XmlDoc only.
//
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for both functions: they only read the text they are given, which
// must end in a NUL.
#pragma once

#include <cstddef>

namespace XmlNesting
{
// True when no element of `text` lies deeper than `limit` levels, read exactly as the
// parser reads it (where the parser fails, the rest of the text does not matter).
bool NestingWithin(const char* text, int limit);

// False when `text` (of `length` characters) cannot nest deeper than `limit`: too short
// for `limit` + 1 elements, or with no more '<' than `limit`. Then NestingWithin is not
// needed.
bool CouldNestDeeperThan(const char* text, std::size_t length, int limit);
} // namespace XmlNesting
