#include "Document.h"

namespace kvr {

void Document::Tree_Folder_CREATE()
{
}

void Document::Tree_Folder_DELETE()
{
}

void Document::nodeClick(Node*)
{
}

bool Document::renameNode(Node* node, const QString& text)
{
    m_tree.setText(node, text);
    return true;
}

}  // namespace kvr
