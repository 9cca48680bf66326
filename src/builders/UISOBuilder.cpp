/*
 * Lists the builder's tree as text, either whole or just the items whose names changed. Both
 * exports clear the output, leave it empty when there is no root, have the builder create the
 * names, and then let Walk hand each item to a lambda that appends a line.
 */
#include "builders/UISOBuilder.h"

#include <functional>
#include <string>

namespace {

void Append(std::vector<uint8_t>& text, const std::string& line)
{
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\n');
}

// Visits every item below the root with its path of own names.
void Walk(CISODir* dir, const std::string& path, int level,
          const std::function<void(const CISONode&, const std::string&, int)>& visit)
{
    // Item indexes start at 1. A folder is visited before its contents, so its line stands above
    // theirs, and the recursion goes as deep as the folders do.
    for (int32_t i = 1; i <= dir->GetNumItems(); ++i) {
        const CISONode& node = *dir->NodeAt(i);
        const std::string itemPath = path + "/" + node.info.name.UTF8();
        visit(node, itemPath, level);
        if (node.dir)
            Walk(node.dir.get(), itemPath, level + 1, visit);
    }
}

std::string ISOName(const CISONode& node)
{
    std::string iso = node.info.isoName.UTF8();
    // File identifiers carry a dot even without an extension. Dropping it keeps "README." from
    // being listed as a change of "README".
    if (!iso.empty() && iso.back() == '.')
        iso.pop_back();
    return iso;
}

}  // namespace

void UISOBuilder::ExportText(std::vector<uint8_t>& text, CISOBuilder& builder)
{
    text.clear();
    CISODir* root = builder.GetRoot();
    if (root == nullptr)
        return;
    // Has to come before the walk, which reads the ISO and Joliet names from the nodes.
    builder.CreateISONames(nullptr, true);
    Append(text, root->GetSelf()->info.name.UTF8());
    Walk(root, "", 1, [&](const CISONode& node, const std::string&, int level) {
        // Two blanks per level: items directly in the root get 2, their children 4. The root's own
        // line above has none.
        std::string line(static_cast<size_t>(level) * 2, ' ');
        line += node.info.name.UTF8();
        if (node.dir)
            line += "/";
        const std::string iso = ISOName(node);
        if (iso != node.info.name.UTF8())
            line += "  [ISO " + iso + "]";
        if (builder.GetNaming() == kISONamingJoliet && !(node.info.jolietName == node.info.name))
            line += "  [Joliet " + node.info.jolietName.UTF8() + "]";
        if (!node.dir) {
            // For bytes held in memory the buffer's size is taken instead of the node's dataLength
            // field.
            const int64_t length =
                node.memory ? static_cast<int64_t>(node.memory->size()) : node.info.dataLength;
            line += "  " + std::to_string(length) + " bytes";
        }
        Append(text, line);
    });
}

void UISOBuilder::ExportChangedNames(std::vector<uint8_t>& text, CISOBuilder& builder)
{
    text.clear();
    CISODir* root = builder.GetRoot();
    if (root == nullptr)
        return;
    builder.CreateISONames(nullptr, true);
    const bool joliet = builder.GetNaming() == kISONamingJoliet;
    Walk(root, "", 1, [&](const CISONode& node, const std::string& path, int) {
        // Only one kind of name is compared: in the Joliet mode an item whose ISO name alone
        // differs is not listed.
        const TCFString& shown = joliet ? node.info.jolietName : node.info.isoName;
        std::string name = joliet ? shown.UTF8() : ISOName(node);
        if (name != node.info.name.UTF8())
            Append(text, path + " -> " + name);
    });
}
