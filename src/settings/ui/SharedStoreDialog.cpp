/*
 * Shows one line of text, the connection, between a label and a note, and closes through OK or
 * Cancel. Nothing is checked or stored here: the caller reads connection() once exec() returns
 * Accepted, and otherwise leaves its own value alone.
 */
#include "SharedStoreDialog.h"

#include "Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvr {

SharedStoreDialog::SharedStoreDialog(const QString& connection, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SharedStoreDialog"));
    setWindowTitle(QStringLiteral("共有文書庫"));
    setFixedSize(twips::toPixels(6240, 2160));
    auto* label = new QLabel(QStringLiteral("接続 (例: service=kavrun、空欄: 個人の文書庫)"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setGeometry(twips::toPixels(180, 180, 5895, 255));
    m_text1 = new QLineEdit(connection, this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(twips::toPixels(180, 480, 5895, 285));
    auto* note = new QLabel(QStringLiteral("パスワードは ~/.pgpass かサービスファイルに書きます"), this);
    note->setObjectName(QStringLiteral("Label2"));
    note->setGeometry(twips::toPixels(180, 900, 5895, 255));
    m_cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cmdCancel->setGeometry(twips::toPixels(3780, 1560, 1095, 375));
    // A button in a QDialog is auto-default from the start, and Enter in the text box would then
    // click one.
    m_cmdCancel->setAutoDefault(false);
    m_cmdOK = new QPushButton(QStringLiteral("OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setGeometry(twips::toPixels(4980, 1560, 1095, 375));
    m_cmdOK->setAutoDefault(false);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

QString SharedStoreDialog::connection() const
{
    // White space around the text is dropped, so a box holding only blanks gives an empty string,
    // the personal store.
    return m_text1->text().trimmed();
}

}  // namespace kvr
