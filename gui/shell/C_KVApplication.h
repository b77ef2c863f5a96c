// The client's Qt application object; it carries the main window's view for the start-up code.
#pragma once

#include <QApplication>

class I_KVABackupGUI;

class C_KVApplication : public QApplication
{
public:
    // Qt keeps a reference to the count: it must outlive the application.
    C_KVApplication(int& argc, char** argv);

    I_KVABackupGUI* m_gui = nullptr;
};
