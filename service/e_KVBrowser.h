// The web browsers the client knows, by the numbers the selection and the settings store.
#pragma once

enum e_KVBrowser : int {
    KVBROWSER_FIREFOX = 0,
    // Kept for the numbering; nothing on this system answers it.
    KVBROWSER_RESERVED = 1,
    KVBROWSER_SAFARI = 2,
    KVBROWSER_CHROME = 3,
    KVBROWSER_OTHER = 4,
};
