// The one way into rapidxml for this library's sources (not for users of the library).
//
// The size of the static pool is part of the layout of rapidxml::xml_document, so every
// translation unit that sees the document type must see the same size: defining it here, in
// one place, keeps the library free of two different layouts under one name.
//
// Ownership: configuration and one stateless walk (ForEachElement), which owns nothing.
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for the walk, on a document that one thread uses at a time.
#pragma once

#if defined(RAPIDXML_HPP_INCLUDED) && !defined(XMLUI_RAPIDXML_CONFIGURED)
#error "include rapidxml only through xmlui/RapidXmlConfig.h"
#endif
#define XMLUI_RAPIDXML_CONFIGURED 1

// The first pool block lives inside the document object and holds a typical notice (one
// screen of controls) with all its names and values; larger documents take further blocks of
// the library's default dynamic size.
#if defined(RAPIDXML_STATIC_POOL_SIZE)
#if RAPIDXML_STATIC_POOL_SIZE != 10 * 1024
#error "the document pool must be 10 KiB in every translation unit"
#endif
#else
#define RAPIDXML_STATIC_POOL_SIZE (10 * 1024)
#endif

#include <rapidxml/rapidxml.hpp>

// Some copies of the printer call its internal print functions before declaring them, which
// modern compilers refuse (two-phase lookup). Declaring them first is harmless where the
// header already does.
namespace rapidxml
{
namespace internal
{
#define XMLUI_DECLARE_PRINTER(name)                                                                \
    template <class OutIt, class Ch>                                                               \
    inline OutIt name(OutIt out, const xml_node<Ch>* node, int flags, int indent)
XMLUI_DECLARE_PRINTER(print_children);
XMLUI_DECLARE_PRINTER(print_element_node);
XMLUI_DECLARE_PRINTER(print_data_node);
XMLUI_DECLARE_PRINTER(print_cdata_node);
XMLUI_DECLARE_PRINTER(print_declaration_node);
XMLUI_DECLARE_PRINTER(print_comment_node);
XMLUI_DECLARE_PRINTER(print_doctype_node);
XMLUI_DECLARE_PRINTER(print_pi_node);
#undef XMLUI_DECLARE_PRINTER
} // namespace internal
} // namespace rapidxml

#include <rapidxml/rapidxml_print.hpp>

namespace xmlui_detail
{
// Entity translation stays on, names and values are terminated in place, white space is kept
// as it is, closing tags are not validated; comments, DOCTYPE and processing instructions are
// dropped, an XML declaration is kept as a node.
constexpr int ParseFlags = rapidxml::parse_no_data_nodes | rapidxml::parse_declaration_node;

// Visits every element of the subtree of `root` (root first), depth-first in document order,
// without recursion.
template <class Visit> void ForEachElement(rapidxml::xml_node<char>* root, Visit&& visit)
{
    rapidxml::xml_node<char>* node = root;
    while (node != nullptr)
    {
        if (node->type() == rapidxml::node_element)
        {
            visit(node);
        }
        if (rapidxml::xml_node<char>* child = node->first_node())
        {
            node = child;
            continue;
        }
        while (node != root && node->next_sibling() == nullptr)
        {
            node = node->parent();
        }
        if (node == root)
        {
            break;
        }
        node = node->next_sibling();
    }
}
} // namespace xmlui_detail
