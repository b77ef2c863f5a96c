// The default link opener: the platform's URL opener, which opens web, mail and local file addresses.
#pragma once

#include "gui/widgets/I_KVLinkOpener.h"

class C_KVDesktopLinkOpener : public I_KVLinkOpener
{
public:
    bool Open(const QString& target) override;
};
