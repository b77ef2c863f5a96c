#include "gui/shell/C_KVBackupHelpPanel.h"
#include "gui/shell/KVShellTitle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

C_KVBackupHelpPanel::C_KVBackupHelpPanel(QWidget* returnWindow)
    : C_KVPanel(nullptr, Qt::FramelessWindowHint | Qt::Window)
    , m_returnWindow(returnWindow)
{
}

bool C_KVBackupHelpPanel::Init()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    auto* title = KVMakeTitle(tr("Help"), this);
    title->setObjectName("IDLBL_HELP_TITLE");
    column->addWidget(title);
    column->addStretch();
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName("IDBTN_HELP_CLOSE");
    column->addWidget(m_close, 0, Qt::AlignRight);
    connect(m_close, &QPushButton::clicked, this, [this] { CloseHelp(); });
    resize(600, 400);
    return true;
}

void C_KVBackupHelpPanel::CloseHelp()
{
    hide();
    if (m_returnWindow)
        m_returnWindow->show();
}
