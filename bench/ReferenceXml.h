// The references the notice figures are measured against: the same element tree built and
// printed with bare rapidxml (no classes of ours around it), with pugixml and with
// tinyxml2, and parsed again by bare rapidxml and pugixml.
//
// A FlatTree is the tree of a notice that the module really sent, flattened once (outside
// the timed loop) into elements in document order with their depth, names and attribute
// values in UTF-8. The builders start from it the way a hand-written builder starts from
// literals and ready UTF-8 strings: element and attribute names are not copied where the
// library allows (rapidxml), values always are.
//
// rapidxml is included through xmlui/RapidXmlConfig.h because the binary also links the
// module's documents: every translation unit must see the same xml_document layout (the
// in-object pool of 10 KiB). That is the library's configuration, not a layer of ours.
//
// Threads: any thread; the functions keep no state.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
struct FlatElement
{
    int depth = 0; // 0 for the root
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
};

struct FlatTree
{
    std::vector<FlatElement> elements; // document order (pre-order)
    std::size_t attributeCount = 0;
};

// The first element of `text` (a notice as the module sent it) and everything under it;
// empty when the text does not parse.
FlatTree Flatten(const std::string& text);

// Build the tree and print it into a string, as a builder of each library would. For
// rapidxml, printing goes through std::back_inserter as the library's manual shows, or, in
// the second form, the way XmlDoc::ToString prints: counted first, then written through a
// plain pointer into a string of that size.
std::string BuildRapidXml(const FlatTree& tree);
std::string BuildRapidXmlTwoPass(const FlatTree& tree);
// pugixml at its best: one document reused, the text written raw (no indentation) into a
// kept buffer, which the result refers to until the next call.
const std::string& BuildPugiXml(const FlatTree& tree);
std::string BuildTinyXml2(const FlatTree& tree);

// An event document parsed by bare rapidxml (with the module's parse flags) or by pugixml
// (its default flags, one document reused), each in place from `buffer`, which holds a copy
// of the text with its NUL,
// then its handler name and the "value" of each element named in `ids` looked up by a walk
// of the tree. Returns the summed length of what was read, so that the work is not
// optimised away.
std::size_t ParseRapidXmlEvent(std::vector<char>& buffer, const std::vector<const char*>& ids);
std::size_t ParsePugiXmlEvent(std::vector<char>& buffer, const std::vector<const char*>& ids);
} // namespace bench
