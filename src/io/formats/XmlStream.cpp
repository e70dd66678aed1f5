#include "io/formats/XmlStream.h"

#include <libxml/xmlreader.h>

#include <cstdint>
#include <cstring>

namespace veltrane {

namespace {

// Spectrum files hold short attributes and, at most, a few hundred megabytes of base64 in one
// text; beyond these a document asks for memory and time (an attribute is parsed in quadratic
// time) that no real one needs.
constexpr std::uint64_t kAttributeBytes = std::uint64_t{1} << 20;  // all of one tag
constexpr std::uint64_t kTextBytes = std::uint64_t{256} << 20;     // one text between tags

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

struct XmlStreamAccess {
    // The fault of a document's first bytes: an encoding other than UTF-8, ASCII or ISO-8859-1
    // (in which the guards below could not see the markup: UTF-7, say, spells "<" as "+ADw-"),
    // or a declaration that never ends. Empty when they are fine; `decided` false while the
    // declaration may still be coming.
    static std::string checkHead(std::string_view head, bool& decided) {
        decided = true;
        if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
        const std::string_view unread = head.substr(0, 5);
        if (std::string_view("<?xml").substr(0, unread.size()) == unread && head.size() < 5) {
            decided = false;
            return {};
        }
        if (head.empty()) return {};
        const unsigned char first = static_cast<unsigned char>(head.front());
        // UTF-16 and UTF-32 show themselves by a zero byte beside the first characters.
        if ((first != '<' && first != ' ' && first != '\t' && first != '\r' && first != '\n') ||
            head.substr(0, 4).find('\0') != std::string_view::npos)
            return "it is not written in UTF-8, ASCII or ISO-8859-1, the encodings spectrum files "
                   "use";
        if (head.substr(0, 5) != "<?xml") return {};
        const std::size_t end = head.find("?>");
        if (end == std::string_view::npos) {
            if (head.size() < 1024) decided = false;
            return decided ? "its XML declaration does not end" : std::string();
        }
        const std::string declaration = lower(head.substr(0, end));
        const std::size_t at = declaration.find("encoding");
        if (at == std::string::npos) return {};
        const std::size_t quote = declaration.find_first_of("\"'", at);
        if (quote == std::string::npos) return "its XML declaration is broken";
        const std::size_t close = declaration.find(declaration[quote], quote + 1);
        if (close == std::string::npos) return "its XML declaration is broken";
        const std::string name = declaration.substr(quote + 1, close - quote - 1);
        for (const char* allowed : {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1",
                                    "iso_8859-1", "latin1", "iso-latin-1"})
            if (name == allowed) return {};
        return "it declares the encoding " +
               std::string(head.substr(quote + 1, close - quote - 1)) +
               "; spectrum files are read in UTF-8, ASCII or ISO-8859-1";
    }

    // Counts the bytes of the tag or text the document is in, refusing one beyond its limit.
    static std::string checkRuns(XmlStream& self, std::string_view bytes) {
        for (const char c : bytes) {
            if (c == '<') {
                self.inTag_ = true;
                self.run_ = 0;
            } else if (c == '>') {
                self.inTag_ = false;
                self.run_ = 0;
            } else if (++self.run_ > (self.inTag_ ? kAttributeBytes : kTextBytes)) {
                return self.inTag_ ? "an element's attributes are longer than 1 MB, the limit"
                                   : "a text in it is longer than 256 MB, the limit";
            }
        }
        return {};
    }

    static int read(void* context, char* buffer, int len) {
        auto* self = static_cast<XmlStream*>(context);
        try {
            const auto got = self->source_.read(buffer, static_cast<std::size_t>(len));
            const std::string_view seen(buffer, got);
            if (!self->headChecked_) {
                self->head_.append(seen);
                bool decided = false;
                std::string fault = checkHead(self->head_, decided);
                if (got == 0) decided = true;
                if (!fault.empty()) {
                    self->error_ = std::move(fault);
                    return -1;
                }
                if (decided) {
                    self->headChecked_ = true;
                    std::string().swap(self->head_);
                }
            }
            // Entities declared in the document would be expanded in attribute values without
            // the parser's usual limits (lifted for the long base64 texts): a few bytes could
            // ask for gigabytes. No spectrum format declares any; declarations can only come
            // before the first element.
            if (self->inProlog_) {
                std::string joined = self->prologTail_ + std::string(seen);
                if (joined.find("<!ENTITY") != std::string::npos) {
                    self->error_ = "it declares XML entities, which spectrum files do not use";
                    return -1;
                }
                self->prologTail_ = joined.substr(joined.size() > 8 ? joined.size() - 8 : 0);
            }
            std::string fault = checkRuns(*self, seen);
            if (!fault.empty()) {
                self->error_ = std::move(fault);
                return -1;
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
