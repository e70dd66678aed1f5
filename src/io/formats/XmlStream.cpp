/*
 * Feeds a ByteStream to libxml2's pull reader and presents the document as a sequence of
 * simplified nodes. Each call of next() may make the library call back into XmlStreamAccess for
 * more bytes or to report a fault. The callbacks only record a fault in error_ and osError_;
 * next() turns it into a FormatError once the library has returned. The accessors describe the
 * node next() last reached, while readText and skipElement advance the reader themselves.
 */
#include "io/formats/XmlStream.h"

#include <libxml/xmlreader.h>

#include <cstring>

namespace veltrane {

// Callbacks for a C library, which exceptions must not cross: a failed read is stored in the
// XmlStream and reported as -1.
struct XmlStreamAccess {
    static int read(void* context, char* buffer, int len) {
        auto* self = static_cast<XmlStream*>(context);
        try {
            const auto got = self->source_.read(buffer, static_cast<std::size_t>(len));
            // Entities declared in the document would be expanded in attribute values without
            // the parser's usual limits (lifted for the long base64 texts): a few bytes could
            // ask for gigabytes. No spectrum format declares any; declarations can only come
            // before the first element.
            if (self->inProlog_) {
                std::string_view seen(buffer, got);
                std::string joined = self->prologTail_ + std::string(seen);
                if (joined.find("<!ENTITY") != std::string::npos) {
                    self->error_ = "it declares XML entities, which spectrum files do not use";
                    return -1;
                }
                // The marker has 8 characters, so the last 8 bytes are carried over to find one
                // split between two reads: "<!ENT" at the end of one and "ITY" at the start of the
                // next.
                self->prologTail_ = joined.substr(joined.size() > 8 ? joined.size() - 8 : 0);
            }
            return static_cast<int>(got);
        } catch (const FormatError& e) {
            self->error_ = e.what();
            self->osError_ = e.osError();
            return -1;
        }
    }
    static void onError(void* context, xmlErrorPtr error) {
        auto* self = static_cast<XmlStream*>(context);
        // The first fault wins: a failed read or a refused entity is the cause, and a parser error
        // that follows from it must not replace it.
        if (!error || !self->error_.empty()) return;
        std::string message = error->message ? error->message : "not well-formed XML";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        self->error_ = "the XML is broken or cut short at line " + std::to_string(error->line) +
                       " (" + message + ")";
    }
};

namespace {

xmlTextReaderPtr handle(void* reader) { return static_cast<xmlTextReaderPtr>(reader); }

}  // namespace

XmlStream::XmlStream(ByteStream& source) : source_(source) {
    // The library's global state must be set up once before readers run on several threads.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    // HUGE: a spectrum's base64 text may exceed the library's default limit on one text node.
    reader_ =
        xmlReaderForIO(&XmlStreamAccess::read, nullptr, this, nullptr, nullptr,
                       XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    if (!reader_) throw FormatError("the XML reader cannot be started");
    // The library keeps `this` as the context of both callbacks, so the object must stay at its
    // address while the reader lives.
    xmlTextReaderSetStructuredErrorHandler(handle(reader_), &XmlStreamAccess::onError, this);
}

XmlStream::~XmlStream() { xmlFreeTextReader(handle(reader_)); }

bool XmlStream::next() {
    const int status = xmlTextReaderRead(handle(reader_));
    // A recorded fault counts even when the status reports success. error_ is not cleared, so
    // later calls throw as well.
    if (status < 0 || !error_.empty())
        throw FormatError(error_.empty() ? std::string("the XML is broken or cut short") : error_,
                          osError_);
    if (status == 0) return false;
    switch (xmlTextReaderNodeType(handle(reader_))) {
        case XML_READER_TYPE_ELEMENT:
            node_ = Node::kStart;
            // Ends the search for entity declarations in read().
            inProlog_ = false;
            break;
        case XML_READER_TYPE_END_ELEMENT:
            node_ = Node::kEnd;
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        case XML_READER_TYPE_WHITESPACE:
            node_ = Node::kText;
            break;
        default:
            node_ = Node::kOther;
            break;
    }
    return true;
}

std::string_view XmlStream::localName() const {
    const xmlChar* name = xmlTextReaderConstLocalName(handle(reader_));
    return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

bool XmlStream::isEmptyElement() const { return xmlTextReaderIsEmptyElement(handle(reader_)) == 1; }

int XmlStream::depth() const { return xmlTextReaderDepth(handle(reader_)); }

std::string XmlStream::attribute(const char* name, std::string_view fallback) const {
    xmlChar* value =
        xmlTextReaderGetAttribute(handle(reader_), reinterpret_cast<const xmlChar*>(name));
    // The library allocates the value for the caller, so it is copied and then released with
    // xmlFree.
    if (!value) return std::string(fallback);
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool XmlStream::hasAttribute(const char* name) const {
    xmlChar* value =
        xmlTextReaderGetAttribute(handle(reader_), reinterpret_cast<const xmlChar*>(name));
    if (!value) return false;
    xmlFree(value);
    return true;
}

// The view points into the reader's memory and holds only until the next call of next().
std::string_view XmlStream::text() const {
    const xmlChar* value = xmlTextReaderConstValue(handle(reader_));
    return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

void XmlStream::readText(std::string& out) {
    // No end node would follow, so the loop would run on past this element.
    if (isEmptyElement()) return;
    const int level = depth();
    while (next()) {
        // An end node has the depth of its start. For an element at depth 2, a child's end at
        // depth 3 is passed over and the end at depth 2 stops the loop.
        if (node_ == Node::kEnd && depth() == level) return;
        if (node_ == Node::kText) out.append(text());
    }
    throw FormatError("the file ends inside an element");
}

// Uses the same depth rule as readText, but drops the text.
void XmlStream::skipElement() {
    if (isEmptyElement()) return;
    const int level = depth();
    while (next())
        if (node_ == Node::kEnd && depth() == level) return;
    throw FormatError("the file ends inside an element");
}

}  // namespace veltrane
