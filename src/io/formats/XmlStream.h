#pragma once

// A pull reader over an XML document read from a ByteStream (libxml2's streaming reader): one
// node at a time, so memory does not grow with the document. External entities and DTDs are
// never loaded, and nothing is fetched from the network.

#include <cstdint>
#include <string>
#include <string_view>

#include "io/formats/ByteStream.h"

namespace veltrane {

class XmlStream {
public:
    enum class Node { kStart, kEnd, kText, kOther };

    explicit XmlStream(ByteStream& source);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Moves to the next node; false at the end of the document. Throws FormatError when the
    // document is not well-formed XML, which is how a truncated file shows itself.
    bool next();

    [[nodiscard]] Node node() const { return node_; }
    [[nodiscard]] bool isStart(std::string_view name) const {
        return node_ == Node::kStart && localName() == name;
    }
    [[nodiscard]] bool isEnd(std::string_view name) const {
        return node_ == Node::kEnd && localName() == name;
    }
    // The element name without its namespace prefix.
    [[nodiscard]] std::string_view localName() const;
    // An element written as <a/>: no end node follows its start.
    [[nodiscard]] bool isEmptyElement() const;
    [[nodiscard]] int depth() const;
    // The attribute's value, or `fallback` when the element has none.
    [[nodiscard]] std::string attribute(const char* name, std::string_view fallback = {}) const;
    [[nodiscard]] bool hasAttribute(const char* name) const;
    // Text and CDATA content of the current text node.
    [[nodiscard]] std::string_view text() const;

    // At a start element: appends all text inside it to `out` and leaves the reader on its end
    // (or on the start of an empty element).
    void readText(std::string& out);
    // At a start element: skips everything inside it.
    void skipElement();

private:
    void* reader_ = nullptr;
    ByteStream& source_;
    Node node_ = Node::kOther;
    std::string error_;
    int osError_ = 0;         // the system's reason, when a read of the source failed
    bool inProlog_ = true;    // no element seen yet
    std::string prologTail_;  // the last bytes read while in the prolog
    bool headChecked_ = false;  // the encoding was seen to be one the guards can read
    std::string head_;          // the first bytes, until then
    bool inTag_ = false;        // the bytes being read lie inside a tag
    std::uint64_t run_ = 0;     // bytes since the last '<' or '>'
    friend struct XmlStreamAccess;
};

}  // namespace veltrane
