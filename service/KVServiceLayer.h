// Installs what the service client gives the application centre (core/KVCentreHooks.h): the
// connectivity checker, the version gate, the sign-in state and external login, the HTTP library's
// clean-up, the form upload of the logs and the login name of a login record. Called once at
// start-up, after KVInstallCoreLayer() and before the centre is created.
#pragma once

class I_KVSignInProbe;

// False, with an error line, when called twice or before the core layer.
bool KVInstallServiceLayer();

// The connectivity probe after an HTTP error: a sign-in again with the stored record. The checkers
// the service layer makes carry it already.
I_KVSignInProbe* KVServerSignInProbe();
