/*
 * Builds a tree of nodes from XML text that expat reads block by block. Parse creates the parser
 * on first use and feeds it; the static handlers get the tree back through expat's user data and
 * grow it, with fCurrent marking the innermost open element. The tree owns the root, and each node
 * deletes its children and attributes. An error noted by Fail inside a handler is kept in fFailure
 * and thrown only after expat has returned.
 */
#include "browser/readers/XmlTree.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <expat.h>

#include <strings.h>

// IsEmpty compares addresses, so only these two shared objects count as empty; a default-built
// attribute or node does not.
XmlAttribute XmlAttribute::sEmpty;
XmlNode XmlNode::sEmpty;

XmlNode::XmlNode(XmlNode* parentNode, const std::string& tag, const char** attributes) : XmlElement(tag, {})
{
    // Pairs are read two at a time: {"id", "7", null} appends id=7 at i = 0 and stops at i = 2. A
    // null array means no attributes.
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        AppendAttribute(attributes[i], attributes[i + 1]);
    if (parentNode)
        parentNode->AppendChild(this);
}

XmlNode::~XmlNode()
{
    for (XmlNode* child = firstChild; child;) {
        // The sibling link lives in the child, so it is read before the child is deleted.
        XmlNode* next = child->nextSibling;
        delete child;
        child = next;
    }
    for (XmlAttribute* attribute = firstAttribute; attribute;) {
        XmlAttribute* next = attribute->next;
        delete attribute;
        attribute = next;
    }
}

XmlNode* XmlNode::Child(const std::string& childName) const
{
    for (XmlNode* child = firstChild; child; child = child->nextSibling)
        if (child->name == childName)
            return child;
    return &sEmpty;
}

void XmlNode::AppendChild(XmlNode* child)
{
    // A linked child has a parent even when it is last and has no next sibling, so both links are
    // tested. Accepting it twice would make two owners delete it.
    if (!child || child->nextSibling || child->parent || IsEmpty())
        LException::Throw(kErrAssertion);
    child->parent = this;
    if (lastChild)
        lastChild->nextSibling = child;
    else
        firstChild = child;
    lastChild = child;
    ++childCount;
}

void XmlNode::AppendAttribute(const std::string& attributeName, const std::string& attributeValue)
{
    auto* attribute = new XmlAttribute(attributeName, attributeValue);
    if (lastAttribute)
        lastAttribute->next = attribute;
    else
        firstAttribute = attribute;
    lastAttribute = attribute;
    ++attributeCount;
}

namespace {

int UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    // Turkish Latin (ISO-8859-9) differs from Latin-1 in six letters only; other encodings are refused.
    if (!name || !info || strcasecmp(name, "ISO-8859-9") != 0)
        return XML_STATUS_ERROR;
    // Each entry maps one byte to its code point, so 0xDD becomes U+0130. No byte starts a longer
    // sequence, hence no convert function below.
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->map[0xD0] = 0x011E;
    info->map[0xDD] = 0x0130;
    info->map[0xDE] = 0x015E;
    info->map[0xF0] = 0x011F;
    info->map[0xFD] = 0x0131;
    info->map[0xFE] = 0x015F;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace

XmlTree::XmlTree() = default;

XmlTree::~XmlTree()
{
    if (fParser)
        XML_ParserFree(fParser);
}

int XmlTree::Parse(const char* text, int length, int isFinal)
{
    if (length < 0 || (!text && length != 0))
        LException::Throw(kErrParam);
    if (!fParser) {
        fParser = XML_ParserCreate(nullptr);
        if (!fParser)
            LException::Throw(kErrNilPointer);
        XML_SetUnknownEncodingHandler(fParser, &UnknownEncoding, nullptr);
        XML_SetElementHandler(fParser, &StartElement, &EndElement);
        XML_SetCharacterDataHandler(fParser, &CharacterData);
        XML_SetUserData(fParser, this);
    }
    const XML_Status status = XML_Parse(fParser, text ? text : "", length, isFinal);
    // A handler's failure stops the parser: it is thrown here, for nothing may unwind through it.
    if (fFailure != 0)
        LException::Throw(fFailure);
    // Fail stops the parser, which also makes XML_Parse report an error. Testing fFailure first
    // keeps the handler's own code from being hidden behind kErrMalformed.
    if (status == XML_STATUS_ERROR)
        LException::Throw(kErrMalformed, XML_ErrorString(XML_GetErrorCode(fParser)));
    return int(status);
}

void XmlTree::Fail(int32_t code)
{
    // The first code wins, since expat may still call a handler after it has been told to stop.
    if (fFailure == 0)
        fFailure = code;
    if (fParser)
        XML_StopParser(fParser, XML_FALSE);
}

void XmlTree::StartElement(void* data, const char* tag, const char** attributes)
{
    auto* tree = static_cast<XmlTree*>(data);
    if (!tree)
        return;
    if (!tag) {
        tree->Fail(kErrNilPointer);
        return;
    }
    auto node = std::make_unique<XmlNode>(nullptr, tag, attributes);
    XmlNode* made = node.get();
    if (tree->fCurrent) {
        tree->fCurrent->AppendChild(node.release());
    } else if (!tree->fRoot) {
        tree->fRoot = std::move(node);
    } else {
        // A second top element cannot be: the parser refuses it before this.
        tree->Fail(kErrAssertion);
        return;
    }
    tree->fCurrent = made;
}

void XmlTree::EndElement(void* data, const char* tag)
{
    auto* tree = static_cast<XmlTree*>(data);
    if (!tree)
        return;
    if (!tag || !tree->fCurrent) {
        tree->Fail(kErrNilPointer);
        return;
    }
    // For <a><b/></a> fCurrent goes a, b, a and then null, as the root has no parent.
    tree->fCurrent = tree->fCurrent->parent;
}

void XmlTree::CharacterData(void* data, const char* text, int length)
{
    auto* tree = static_cast<XmlTree*>(data);
    if (!tree)
        return;
    if (!text || !tree->fCurrent || length < 0) {
        tree->Fail(kErrNilPointer);
        return;
    }
    // Expat may deliver one text in several pieces, without a terminating null, so each is
    // appended by length. In <a>x<b>y</b>z</a> the value of a becomes "xz".
    tree->fCurrent->value.append(text, size_t(length));
}
