/*
 * Passes its arguments to QApplication and does nothing more.
 */
#include "gui/shell/C_KVApplication.h"

C_KVApplication::C_KVApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}
