/*
 * Converts XML text to a flat pre-order element list, rebuilds and prints that list with three
 * libraries, and times-out nothing itself: callers do the measuring. Flatten records a depth with
 * each element, and the builders turn it back into a tree in one pass by keeping the last node
 * placed at each depth, so a parent is the stack entry one level up. This relies on a child
 * following its parent in the list, one level deeper. The event parsers instead search a parsed
 * tree by "id" and sum the lengths they read. The pugixml functions each keep a static document
 * between calls, while the others start from a fresh one.
 */
#include "bench/ReferenceXml.h"

#include "xmlui/RapidXmlConfig.h"

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace bench
{
namespace
{
// Notices are a handful of levels deep; a fixed stack keeps the builders free of heap use.
constexpr int kMaxDepth = 64;

// Runs before the stack is indexed, so depths 0 to 63 pass and 64 throws instead of writing past
// the array.
void CheckDepth(int depth)
{
    if (depth < 0 || depth >= kMaxDepth)
    {
        throw std::runtime_error("notice nested too deeply for the reference builders");
    }
}

// Adds the node before its children, which yields pre-order: a root a holding b and c becomes a at
// 0, b at 1, c at 1. Names and values are copied by pointer and length, so the tree outlives the
// parse buffer.
void FlattenNode(const rapidxml::xml_node<char>* node, int depth, FlatTree& tree)
{
    FlatElement element;
    element.depth = depth;
    element.name.assign(node->name(), node->name_size());
    for (const rapidxml::xml_attribute<char>* a = node->first_attribute(); a != nullptr;
         a = a->next_attribute())
    {
        element.attributes.emplace_back(std::string(a->name(), a->name_size()),
                                        std::string(a->value(), a->value_size()));
    }
    // Counted before the push, because the move leaves the element's attribute list unspecified.
    tree.attributeCount += element.attributes.size();
    tree.elements.push_back(std::move(element));
    for (const rapidxml::xml_node<char>* child = node->first_node(); child != nullptr;
         child = child->next_sibling())
    {
        // Text and other non-element children are dropped, so the flat tree carries elements and
        // attributes alone.
        if (child->type() == rapidxml::node_element)
        {
            FlattenNode(child, depth + 1, tree);
        }
    }
}

// Depth-first search for the element whose "id" is `id` (rapidxml).
const rapidxml::xml_node<char>* FindById(const rapidxml::xml_node<char>* node, const char* id,
                                         std::size_t idLength)
{
    const rapidxml::xml_attribute<char>* attribute = node->first_attribute("id", 2);
    // Lengths are compared first, so memcmp stays within the value and a mere prefix does not
    // match.
    if (attribute != nullptr && attribute->value_size() == idLength &&
        std::memcmp(attribute->value(), id, idLength) == 0)
    {
        return node;
    }
    for (const rapidxml::xml_node<char>* child = node->first_node(); child != nullptr;
         child = child->next_sibling())
    {
        if (const rapidxml::xml_node<char>* hit = FindById(child, id, idLength))
        {
            return hit;
        }
    }
    return nullptr;
}

// The same depth-first search for pugixml. A missing attribute reads as an empty string, so strcmp
// needs no null check, and a failed search returns an empty handle that tests false.
pugi::xml_node FindById(const pugi::xml_node& node, const char* id)
{
    if (std::strcmp(node.attribute("id").value(), id) == 0)
    {
        return node;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (pugi::xml_node hit = FindById(child, id))
        {
            return hit;
        }
    }
    return pugi::xml_node();
}

// Output iterator that counts characters instead of storing them. Dereferencing and incrementing
// return the object itself, so only the assignment of a character changes the count. rapidxml's
// print takes the iterator by value and returns it, so the total must be read from the returned
// copy.
class CountingOutput
{
public:
    CountingOutput& operator*() { return *this; }
    CountingOutput& operator++() { return *this; }
    CountingOutput& operator++(int) { return *this; }
    CountingOutput& operator=(char) noexcept
    {
        ++m_count;
        return *this;
    }
    std::size_t Count() const { return m_count; }

private:
    std::size_t m_count = 0;
};

// Appends each chunk pugixml hands over to a string owned by the caller, which must outlive the
// writer.
class StringWriter : public pugi::xml_writer
{
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, std::size_t size) override
    {
        m_out.append(static_cast<const char*>(data), size);
    }

private:
    std::string& m_out;
};
} // namespace

FlatTree Flatten(const std::string& text)
{
    FlatTree tree;
    // rapidxml parses in place and needs a terminating NUL, hence a writable copy instead of the
    // const text.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    rapidxml::xml_document<char> doc;
    try
    {
        doc.parse<xmlui_detail::ParseFlags>(buffer.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return tree;
    }
    for (const rapidxml::xml_node<char>* node = doc.first_node(); node != nullptr;
         node = node->next_sibling())
    {
        // Skips top-level nodes that are not elements, such as a comment, and stops after the
        // first element.
        if (node->type() == rapidxml::node_element)
        {
            FlattenNode(node, 0, tree);
            break;
        }
    }
    return tree;
}

namespace
{
// The tree of `tree` in `doc`.
void BuildRapidXmlTree(const FlatTree& tree, rapidxml::xml_document<char>& doc)
{
    rapidxml::xml_node<char>* stack[kMaxDepth] = {};
    for (const FlatElement& element : tree.elements)
    {
        CheckDepth(element.depth);
        // The node points at the name inside the flat tree, so that tree must stay alive and
        // unchanged until the document has been printed.
        rapidxml::xml_node<char>* node = doc.allocate_node(
            rapidxml::node_element, element.name.c_str(), nullptr, element.name.size(), 0);
        for (const auto& [name, value] : element.attributes)
        {
            // The copy lives in the document's pool. For a non-empty value it has no NUL of its
            // own, so the size is passed along with it.
            char* copy = doc.allocate_string(value.c_str(), value.size());
            node->append_attribute(
                doc.allocate_attribute(name.c_str(), copy, name.size(), value.size()));
        }
        // Entries deeper than the current element may be left from an earlier branch, but
        // pre-order overwrites them before they serve as a parent.
        rapidxml::xml_node<char>* parent = element.depth == 0 ? &doc : stack[element.depth - 1];
        parent->append_node(node);
        stack[element.depth] = node;
    }
}
} // namespace

std::string BuildRapidXml(const FlatTree& tree)
{
    rapidxml::xml_document<char> doc;
    BuildRapidXmlTree(tree, doc);
    std::string text;
    if (const rapidxml::xml_node<char>* root = doc.first_node())
    {
        text.reserve(1024);
        rapidxml::print(std::back_inserter(text), *root, 0);
    }
    return text;
}

std::string BuildRapidXmlTwoPass(const FlatTree& tree)
{
    rapidxml::xml_document<char> doc;
    BuildRapidXmlTree(tree, doc);
    std::string text;
    if (const rapidxml::xml_node<char>* root = doc.first_node())
    {
        // The first pass finds the exact length, so the second can write through a plain pointer
        // without growing the string. Both passes need the same node and flags, or the size would
        // not fit the output.
        text.resize(rapidxml::print(CountingOutput(), *root, 0).Count());
        rapidxml::print(&text[0], *root, 0);
    }
    return text;
}

const std::string& BuildPugiXml(const FlatTree& tree)
{
    // As pugixml's manual advises for documents made one after the other: one document
    // reused (reset keeps its first page), and the text written raw into a kept buffer.
    static pugi::xml_document doc;
    static std::string text;
    // Drops the previous call's tree; without it, each call would add another root to the kept
    // document.
    doc.reset();
    pugi::xml_node stack[kMaxDepth];
    for (const FlatElement& element : tree.elements)
    {
        CheckDepth(element.depth);
        pugi::xml_node parent = element.depth == 0 ? pugi::xml_node(doc) : stack[element.depth - 1];
        pugi::xml_node node = parent.append_child(element.name.c_str());
        for (const auto& [name, value] : element.attributes)
        {
            node.append_attribute(name.c_str()).set_value(value.c_str());
        }
        stack[element.depth] = node;
    }
    // Clearing keeps the capacity in practice, so later texts of similar size need no new
    // allocation.
    text.clear();
    StringWriter writer(text);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    return text;
}

std::string BuildTinyXml2(const FlatTree& tree)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLNode* stack[kMaxDepth] = {};
    for (const FlatElement& element : tree.elements)
    {
        CheckDepth(element.depth);
        tinyxml2::XMLElement* node = doc.NewElement(element.name.c_str());
        for (const auto& [name, value] : element.attributes)
        {
            node->SetAttribute(name.c_str(), value.c_str());
        }
        tinyxml2::XMLNode* parent = element.depth == 0 ? &doc : stack[element.depth - 1];
        // The document owns the nodes, so nothing here is deleted by hand.
        parent->InsertEndChild(node);
        stack[element.depth] = node;
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminating NUL.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

// Parsing rewrites the buffer, so each call needs a fresh copy of the text. For an event with id
// "ok" and a control x whose value is "on", the ids x and y give 2 + 2 = 4, as the absent y is
// skipped.
std::size_t ParseRapidXmlEvent(std::vector<char>& buffer, const std::vector<const char*>& ids)
{
    rapidxml::xml_document<char> doc;
    try
    {
        doc.parse<xmlui_detail::ParseFlags>(buffer.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return 0;
    }
    const rapidxml::xml_node<char>* root = doc.first_node("wdguiEvent", 10);
    if (root == nullptr)
    {
        return 0;
    }
    std::size_t read = 0;
    if (const rapidxml::xml_attribute<char>* handler = root->first_attribute("id", 2))
    {
        read += handler->value_size();
    }
    for (const char* id : ids)
    {
        const rapidxml::xml_node<char>* control = FindById(root, id, std::strlen(id));
        if (control == nullptr)
        {
            continue;
        }
        const rapidxml::xml_attribute<char>* value = control->first_attribute("value", 5);
        // "checked" is consulted only when "value" is absent; a present but empty "value" counts
        // as found and adds 0.
        if (value == nullptr)
        {
            value = control->first_attribute("checked", 7);
        }
        read += value != nullptr ? value->value_size() : 0;
    }
    return read;
}

std::size_t ParsePugiXmlEvent(std::vector<char>& buffer, const std::vector<const char*>& ids)
{
    // One document reused, parsing in place the buffer the caller owns (the module, too,
    // parses a copy of the text that it owns).
    static pugi::xml_document doc;
    // The size leaves out the trailing NUL, so the buffer must hold at least that one byte.
    // Loading discards the tree of the previous call.
    if (!doc.load_buffer_inplace(buffer.data(), buffer.size() - 1, pugi::parse_default,
                                 pugi::encoding_utf8))
    {
        return 0;
    }
    const pugi::xml_node root = doc.child("wdguiEvent");
    if (!root)
    {
        return 0;
    }
    std::size_t read = std::strlen(root.attribute("id").value());
    for (const char* id : ids)
    {
        const pugi::xml_node control = FindById(root, id);
        if (!control)
        {
            continue;
        }
        pugi::xml_attribute value = control.attribute("value");
        if (!value)
        {
            value = control.attribute("checked");
        }
        // With neither attribute present the handle is empty and its value reads as "", which adds
        // 0.
        read += std::strlen(value.value());
    }
    return read;
}
} // namespace bench
