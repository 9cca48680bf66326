#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct XML_ParserStruct;

// One name and value of a document: an element's tag and text, or an attribute.
class XmlElement {
public:
    XmlElement() = default;
    XmlElement(std::string name, std::string value) : name(std::move(name)), value(std::move(value)) {}
    virtual ~XmlElement() = default;
    virtual bool IsEmpty() const { return true; }

    std::string name;
    std::string value;
};

class XmlAttribute : public XmlElement {
public:
    using XmlElement::XmlElement;
    bool IsEmpty() const override { return this == &sEmpty; }

    XmlAttribute* next = nullptr;
    static XmlAttribute sEmpty;
};

// An element with its text (all its character data as it came, white space too), its attributes and
// its children, which it owns. Lookups that find nothing answer the shared empty node, so that they
// can be chained.
class XmlNode : public XmlElement {
public:
    XmlNode() = default;
    // `attributes`: name and value pairs ending with a null name, as the parser gives them.
    XmlNode(XmlNode* parent, const std::string& name, const char** attributes);
    ~XmlNode() override;
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    bool IsEmpty() const override { return this == &sEmpty; }
    // The first child of that name, else the empty node.
    XmlNode* Child(const std::string& childName) const;
    // 'asrt' for a node that already has a parent or a sibling.
    void AppendChild(XmlNode* child);
    void AppendAttribute(const std::string& attributeName, const std::string& attributeValue);
    const std::string& Text() const { return value; }

    XmlNode* nextSibling = nullptr;
    XmlNode* parent = nullptr;
    XmlNode* firstChild = nullptr;
    XmlNode* lastChild = nullptr;
    int childCount = 0;
    XmlAttribute* firstAttribute = nullptr;
    XmlAttribute* lastAttribute = nullptr;
    int attributeCount = 0;

    static XmlNode sEmpty;
};

// A document parsed with expat, block by block. Texts are the UTF-8 bytes the parser delivers.
class XmlTree {
public:
    // The code of a document that does not parse; its message is the parser's.
    static constexpr int32_t kErrMalformed = -13342;

    XmlTree();
    ~XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Feeds one block; the last with `isFinal` set. -50 for a null text with a length or a negative
    // length.
    int Parse(const char* text, int length, int isFinal);
    // The document's first element, else the empty node.
    XmlNode* Root() const { return fRoot ? fRoot.get() : &XmlNode::sEmpty; }

private:
    static void StartElement(void* data, const char* tag, const char** attributes);
    static void EndElement(void* data, const char* tag);
    static void CharacterData(void* data, const char* text, int length);
    void Fail(int32_t code);

    std::unique_ptr<XmlNode> fRoot;
    XML_ParserStruct* fParser = nullptr;
    XmlNode* fCurrent = nullptr;
    int32_t fFailure = 0;
};
