/*
 * Connects the centre's sign-in test and external login, and the checker's probe, to C_KVServer
 * through small adapters. The probe is a static object, so the pointer given to the checker needs
 * no owner and must not be deleted.
 */
#include "service/KVServerHooks.h"

#include "service/C_KVInternetCheckConnexion.h"
#include "service/C_KVServer.h"
#include "service/I_KVExternalLogin.h"
#include "service/I_KVSignInProbe.h"

#include "core/KVCentreHooks.h"

namespace {
// The connectivity probe after an HTTP error: a sign-in again with the stored record.
class C_ServerSignInProbe : public I_KVSignInProbe
{
public:
    e_KVNetResult SignInAgain() override
    {
        // Each probe uses a session object of its own, gone when the call returns.
        C_KVServer server;
        return server.Req_LOGIN(nullptr);
    }
};

C_ServerSignInProbe g_probe;

bool SignedIn()
{
    return C_KVServer::IsSignedIn();
}

void TakeExternalLogin(I_KVExternalLogin* login)
{
    C_KVServer::SetExternalLogin(login);
}
} // namespace

void InstallServerHooks(C_KVInternetCheckConnexion* checker)
{
    SetSignedInTest(&SignedIn);
    SetExternalLoginSink(&TakeExternalLogin);
    if (checker)
        checker->SetSignInProbe(&g_probe);
}
