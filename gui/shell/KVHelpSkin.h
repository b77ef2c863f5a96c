// Skins a part of the help window by its object name. The customisation centre skins what it knows;
// panel and button entries (background and border, button images) that it does not apply yet are
// applied here, so that the help window takes its look from the skin either way.
#pragma once

class QWidget;

bool KVSkinHelpPart(QWidget* widget);
