// Installs what the application centre and the connectivity checker take from the server session:
// whether someone signed in, the client factory's external login provider, the re-login probe.
#pragma once

class C_KVInternetCheckConnexion;

// Call once at start-up, before the centre is created; the checker (may be null) gets the probe.
void InstallServerHooks(C_KVInternetCheckConnexion* checker);
