// libFuzzer target for the tree file: whatever the bytes, decodeTreeFile must
// neither crash nor loop nor allocate beyond its count. A tree it accepts must
// encode again, and those bytes must decode to the same nodes: the text fields
// decode losslessly, so a load and a save never change what a user had.

#include "NodeTree.h"
#include "TreeFile.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(int index, const char* what)
{
    std::fprintf(stderr, "fuzz_tree_file: node %d: %s\n", index, what);
    std::abort();
}

// Where the save puts a node: a key beginning with "A" is written as a root
// ("OYA"), whoever its parent was in the file that was read.
const kvr::Node* savedParent(const kvr::Node& node)
{
    return node.key.startsWith(QLatin1Char('A')) ? nullptr : node.parent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kvr::NodeTree read;
    if (!kvr::decodeTreeFile(bytes, read).ok)
        return 0;

    QByteArray saved;
    QString error;
    if (!kvr::encodeTreeFile(read, QStringLiteral("fuzz"), saved, error))
        fail(-1, qPrintable(QStringLiteral("a tree that loaded does not save: ") + error));
    kvr::NodeTree again;
    const kvr::TreeLoadResult reloaded = kvr::decodeTreeFile(saved, again);
    if (!reloaded.ok)
        fail(-1, qPrintable(QStringLiteral("the saved tree does not load: ") + reloaded.error));
    if (again.size() != read.size())
        fail(-1, "the saved tree has another number of nodes");

    for (int i = 0; i < read.size(); ++i) {
        const kvr::Node& before = *read.at(i);
        const kvr::Node& after = *again.at(i);
        if (after.key != before.key)
            fail(i, "key changed");
        if (after.text != before.text)
            fail(i, qPrintable(QStringLiteral("text changed from \"%1\" to \"%2\"").arg(before.text, after.text)));
        const kvr::Node* parent = savedParent(before);
        if ((parent == nullptr) != (after.parent == nullptr) || (parent && parent->key != after.parent->key))
            fail(i, "parent changed");
        // Roots always load with the root's images; a child keeps its own bytes.
        if (parent && (after.image != before.image || after.selectedImage != before.selectedImage))
            fail(i, "images changed");
    }
    return 0;
}
