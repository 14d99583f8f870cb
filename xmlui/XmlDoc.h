// XmlDoc owns one XML document tree of the UI protocol and turns it into text and back;
// XmlNode is a light handle on one element of such a tree.
//
// Ownership and lifetime: an XmlDoc owns its tree, every name and value in it (all copied
// into the document's memory pool) and the buffer of the text it last parsed (the parsed
// tree points into it). An XmlNode owns nothing: it is a handle of two pointers (the element
// and its document, besides the table pointer of its virtual destructor), copied freely, and
// is valid as long as its document exists and has not been parsed again. A null handle (no
// node or no document) is harmless: every operation on it does nothing and gives an empty
// string or a null handle.
//
// Text form: UTF-8 without a declaration or byte-order mark on output, one element per line
// indented by tabs, every line ending in a line feed, attributes in creation order. In
// attribute values line feed, carriage return and tab are written as character references,
// so that a reader that normalises attribute values (as the XML standard asks) still reads
// them as they were. The other control characters (U+0001 to U+001F), which XML 1.0 cannot
// carry in any form, are written as U+FFFD in attribute values and text alike. On input a
// byte-order mark and an XML declaration are accepted, entity and numeric character references are
// translated, closing tags are not compared with their opening tags.
//
// Threads and locks (tags: ThreadTags.h of the SDK):
// [any thread; no lock] for every declaration here, on a document that one thread uses at a
// time, with every handle on it (in the module: the worker thread, or a host thread that
// holds the module's m_lock). SetTranslated alone takes a lock (see its tag), and so does
// the pool, which takes its blocks from XmlPoolBlocks (under that one's small lock) when a
// document outgrows its first block, and gives them back there when it ends.
#pragma once

#include "xmlui/DisplayTextCache.h"
#include "xmlui/XmlVocabulary.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rapidxml
{
template <class Ch> class xml_document;
template <class Ch> class xml_node;
} // namespace rapidxml

class XmlDoc;

class XmlNode
{
public:
    XmlNode() = default;
    XmlNode(const XmlNode&) = default;
    XmlNode& operator=(const XmlNode&) = default;
    virtual ~XmlNode() = default;

    bool IsNull() const { return m_node == nullptr || m_doc == nullptr; }
    std::string GetName() const;

    // The attribute's value; empty when it is missing or has no value (the second form
    // tells the two apart). A null name reads as missing.
    std::string GetAttribute(const char* name) const;
    std::string GetAttribute(const char* name, bool& found) const;
    // The same without a copy: the view lies in the document, valid until that attribute is
    // set again or the document ends or is parsed again.
    std::string_view GetAttributeView(const char* name) const;
    std::string_view GetAttributeView(const char* name, bool& found) const;

    // Copies name and value into the document. An existing attribute of that name keeps
    // its place and takes the new value; otherwise the attribute is appended last. A null or
    // empty name, or a null value, changes nothing (an empty name would make text that no
    // reader accepts). Returns this handle, for chaining. (Inline, as the other setters
    // that take a name: a literal name is then measured by the compiler.)
    XmlNode SetAttribute(const char* name, const char* value) const
    {
        return name != nullptr && value != nullptr
                   ? SetValue(std::string_view(name), value, std::strlen(value))
                   : *this;
    }
    // The same for a wide text, converted to UTF-8 straight into the document (the value
    // ends at the text's first NUL, as a C string would). A text that does not convert
    // changes nothing.
    XmlNode SetAttribute(const char* name, std::wstring_view value) const
    {
        return name != nullptr ? SetWideValue(std::string_view(name), value) : *this;
    }
    XmlNode SetAttribute(const char* name, const wchar_t* value) const
    {
        return value != nullptr ? SetAttribute(name, std::wstring_view(value)) : *this;
    }
    XmlNode SetAttribute(const char*, std::nullptr_t) const { return *this; }
    // "true" or "false". Only a bool chooses this form: a pointer does not turn into one.
    template <class Bool, std::enable_if_t<std::is_same_v<Bool, bool>, int> = 0>
    XmlNode SetAttribute(const char* name, Bool value) const
    {
        return SetAttribute(name, value ? "true" : "false");
    }
    // [any thread; takes the display-text cache's lock] The display text of the translator
    // key `key` (one of UITranslator's constants; a null key changes nothing), in UTF-8,
    // taken from DisplayTextCache.
    XmlNode SetTranslated(const char* name, const char* key) const
    {
        return name != nullptr ? SetTranslatedValue(std::string_view(name), key) : *this;
    }
    // [any thread; takes the display-text cache's lock] The same for a display text made of
    // other parts (DisplayTextCache::Text's second form).
    XmlNode SetTranslated(const char* name, const void* key, DisplayTextCache::Maker make) const;
    // Unlinks the first attribute of that name; false when there is none.
    bool RemoveAttribute(const char* name) const;

    // The first child element named exactly `name` (any name when null).
    XmlNode FirstChild(const char* name = nullptr) const;
    // The next element at the same level, whatever its name.
    XmlNode NextSibling() const;
    // A new element named `name` appended as the last child; a null handle for a null or
    // empty name.
    XmlNode AppendChild(const char* name) const
    {
        return name != nullptr ? AppendNamed(std::string_view(name)) : XmlNode();
    }

    // Sets "id" (SetAttribute rules). Returns this handle.
    XmlNode SetId(const char* id) const;
    // The value of the handler attribute of `event` ("OnPress" ...), empty when missing.
    std::string GetHandler(ControlEvent event) const;
    // Attaches `event`: the handler attribute keeps a name it already holds, otherwise it
    // becomes the element's id, "_" and the attribute name ("exit_conf_btn_OnPress"). The
    // submit-list attribute ("OnPressID") is set to `submitIds`, or removed when it is null.
    // Returns the handler name (on a null handle "_" and the attribute name, nothing set).
    std::string SetHandler(ControlEvent event, const char* submitIds) const;
    // The same, giving the name as it is stored in the document (no copy of it is made);
    // the view is valid as long as the attribute keeps that value in this document. Empty
    // on a null handle.
    std::string_view AttachHandler(ControlEvent event, const char* submitIds) const;

private:
    // Handles are made only by the document classes of this library.
    friend class XmlDoc;
    friend class XmlUINotice;
    friend class XmlUIEvent;
    friend class XmlPrintedChildren;
    XmlNode(rapidxml::xml_node<char>* node, XmlDoc* doc) : m_node(node), m_doc(doc) {}
    rapidxml::xml_node<char>* Raw() const { return m_node; }
    // The setters above with their names measured; an empty name changes nothing.
    XmlNode SetValue(std::string_view name, const char* value, std::size_t length) const;
    XmlNode SetWideValue(std::string_view name, std::wstring_view value) const;
    // [any thread; takes the display-text cache's lock]
    XmlNode SetTranslatedValue(std::string_view name, const char* key) const;
    XmlNode AppendNamed(std::string_view name) const;
    // Sets `name` to the `length` bytes at `value`, which already lie in the document's pool.
    void SetPooledValue(std::string_view name, char* value, std::size_t length) const;
    // [any thread; holds the display-text cache's lock] Sets `name` to a copy of `text`.
    void SetCachedText(std::string_view name, const DisplayTextCache::Text& text) const;

    rapidxml::xml_node<char>* m_node = nullptr;
    XmlDoc* m_doc = nullptr;
};

class XmlDoc
{
public:
    XmlDoc();
    virtual ~XmlDoc();
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    // A new element named `name` appended as the last top-level node; a null handle for a
    // null or empty name.
    virtual XmlNode CreateRoot(const char* name);

    // Replaces the content by the parsed text (UTF-8, NUL-terminated). False for a null text
    // (the document is left as it was) and for malformed or too deeply nested text (the
    // document is then empty). Every handle taken before is invalid afterwards. Throws only
    // when memory runs out.
    virtual bool Parse(const char* text);

    // The first top-level node named exactly `name` (the first of any name when null). The
    // handle may change the tree even though the document is const, as any handle may.
    XmlNode FirstNode(const char* name = nullptr) const;

    // The text form of the first top-level node and everything under it; empty for an empty
    // document.
    std::string ToString() const;
    // The same into `out`, whose content it replaces; its capacity is kept and reused, so a
    // buffer kept by the caller makes printing free of heap allocations once it is large
    // enough.
    void ToString(std::string& out) const;

    // `bytes` of raw memory from the document's pool, aligned for pointers; released only
    // with the document (or a failed parse). Used for the control indexes of the derived
    // documents so that they live in the same pool as the tree.
    void* AllocateFromPool(std::size_t bytes);

    // `length` bytes of the pool for a string of that many characters and its NUL, which
    // the caller writes.
    char* AllocateString(std::size_t length);

    // Elements nested deeper than this are refused by Parse: the parser recurses once per
    // level, and text from outside must not be able to exhaust the stack.
    static constexpr int MaxDepth = 256;

protected:
    // Parse for a text (not null) whose `length` the caller has measured already.
    bool ParseMeasured(const char* text, std::size_t length);

private:
    friend class XmlNode;
    friend class XmlPrintedChildren;
    rapidxml::xml_document<char>& Tree() const { return *m_document; }

    // The tree lives inside this object, so that a document costs no allocation of its own
    // (an event is parsed on every click); the deleter only ends its lifetime. The size
    // holds the library's document with its first pool block (checked where it is built).
    // The buffer of the text last parsed is taken from that pool as well.
    struct InPlace
    {
        void operator()(rapidxml::xml_document<char>* tree) const noexcept;
    };
    static constexpr std::size_t TreeStorageSize = 10 * 1024 + 32 * sizeof(void*);
    // A fixed alignment, not std::max_align_t: some C libraries give that type another
    // alignment depending on which of their headers came first, and every translation unit
    // must see the same layout of this class.
    static constexpr std::size_t TreeStorageAlignment = 8;
    alignas(TreeStorageAlignment) unsigned char m_treeStorage[TreeStorageSize];
    // Declared after its storage: destroyed before it.
    std::unique_ptr<rapidxml::xml_document<char>, InPlace> m_document;
};

// A standard allocator over a document's pool: deallocation does nothing, the memory goes
// with the document. A container using it must be emptied before its document is parsed
// again and destroyed before the document.
template <class T> class XmlPoolAllocator
{
public:
    using value_type = T;

    explicit XmlPoolAllocator(XmlDoc& doc) noexcept : m_doc(&doc) {}
    template <class U>
    XmlPoolAllocator(const XmlPoolAllocator<U>& other) noexcept : m_doc(other.Document())
    {
    }

    T* allocate(std::size_t count)
    {
        static_assert(alignof(T) <= alignof(void*), "the pool aligns to pointers only");
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(m_doc->AllocateFromPool(count * sizeof(T)));
    }
    void deallocate(T*, std::size_t) noexcept {}

    XmlDoc* Document() const noexcept { return m_doc; }
    template <class U> bool operator==(const XmlPoolAllocator<U>& other) const noexcept
    {
        return m_doc == other.Document();
    }
    template <class U> bool operator!=(const XmlPoolAllocator<U>& other) const noexcept
    {
        return m_doc != other.Document();
    }

private:
    XmlDoc* m_doc;
};
