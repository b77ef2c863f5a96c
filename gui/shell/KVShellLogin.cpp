/*
 * Holds one dialog maker in a function-local static, built at first use, whichever library
 * registers first.
 */
#include "gui/shell/KVShellLogin.h"

namespace {

KVShellLoginMaker& Maker()
{
    static KVShellLoginMaker maker;
    return maker;
}

} // namespace

namespace kvshell {

void SetLoginDialogMaker(KVShellLoginMaker maker)
{
    Maker() = std::move(maker);
}

KVShellLoginMaker LoginDialogMaker()
{
    return Maker();
}

} // namespace kvshell
