// The caption at the top of the shell's own panels, until the skin gives each its font.
#pragma once

#include <QString>

class QLabel;
class QWidget;

// A bold label four points above the panel's font.
QLabel* KVMakeTitle(const QString& text, QWidget* parent);
