// Skins a part of the help window by its object name through the customisation centre; false
// without a centre or without an entry for the name.
#pragma once

class QWidget;

bool KVSkinHelpPart(QWidget* widget);
