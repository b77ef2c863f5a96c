// The widget toolkit's start-up install call: hands the customisation centre its skin style maker
// and the skin step of the toolkit's own widget kinds.
#pragma once

// True when the parts are installed (also when they already were).
bool KVInstallWidgetsLayer();
