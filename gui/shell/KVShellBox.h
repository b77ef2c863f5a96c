// The shell's pop-ups are the toolkit's message box over the skin's box image; lines that carry
// names or addresses from outside are shown as they stand, never read as markup.
#pragma once

#include "gui/widgets/C_KVMessageBox.h"

void KVSkinShellBox(C_KVMessageBox& box);
void KVSetPlainText(C_KVMessageBox& box, const QString& text, e_KVMessageBoxIcon icon);
void KVAddPlainText(C_KVMessageBox& box, const QString& text);
// The address is its own text; only a web address opens.
void KVAddPlainLink(C_KVMessageBox& box, const QString& link);
