// The link opener of the shell's tests: installed while it lives, it records every address handed to
// the desktop instead of opening it.
#pragma once

#include "gui/widgets/I_KVLinkOpener.h"

#include <QStringList>

namespace kvshell {

class C_KVRecordingOpener : public I_KVLinkOpener
{
public:
    C_KVRecordingOpener()
        : m_previous(SetLinkOpener(this))
    {
    }
    ~C_KVRecordingOpener() override { SetLinkOpener(m_previous); }
    bool Open(const QString& target) override
    {
        opened << target;
        return true;
    }

    QStringList opened;

private:
    I_KVLinkOpener* m_previous;
};

} // namespace kvshell
