/*
 * Fills one table of function pointers and hands it to KVInstallServiceParts, through which the
 * core then reaches C_KVServer, C_KVNet and C_KVWatchDog. Static members whose signature fits go
 * in directly; the others get a small adapter here.
 */
#include "service/KVServiceLayer.h"

#include "core/KVCentreHooks.h"
#include "data/C_KVDataLoginInfo.h"
#include "service/C_KVInternetCheckConnexion.h"
#include "service/C_KVNet.h"
#include "service/C_KVServer.h"
#include "service/C_KVWatchDog.h"
#include "service/I_KVSignInProbe.h"

namespace {
class C_ServerSignInProbe : public I_KVSignInProbe
{
public:
    e_KVNetResult SignInAgain() override
    {
        C_KVServer server;
        return server.Req_LOGIN(nullptr);
    }
};

// Shared by the checkers made here and by KVServerSignInProbe; it holds no state between probes.
C_ServerSignInProbe g_probe;

I_KVInternetCheckConnexion* MakeInternetCheck()
{
    // The probe is set before the checker is handed out. No pointer to the checker is kept here,
    // so its lifetime is up to the receiver.
    auto* checker = new C_KVInternetCheckConnexion;
    checker->SetSignInProbe(&g_probe);
    return checker;
}

void TakeExternalLogin(I_KVExternalLogin* login)
{
    C_KVServer::SetExternalLogin(login);
}

int PostForm(const QString& url, const QMap<QString, QString>& files, const QMap<QString, QString>& fields)
{
    C_KVNet net;
    QString reply;
    // Only the result code goes back, as an int; the text of the reply is dropped.
    return net.RequestForm(0, url, &files, &fields, QString(), reply, QString(), false);
}

QString LoginNameOf(const QString& record)
{
    C_KVDataLoginInfo login;
    // Parsing works on a copy, so the caller's record stays unchanged; a record that cannot be
    // read gives "".
    QString text = record;
    return login.DeSerialize(text) ? login.GetLogin() : QString();
}
} // namespace

bool KVInstallServiceLayer()
{
    s_KVServiceParts parts;
    parts.makeInternetCheck = &MakeInternetCheck;
    parts.versionGate = &C_KVWatchDog::CheckApplicationCanRun;
    parts.takeExternalLogin = &TakeExternalLogin;
    parts.signedIn = &C_KVServer::IsSignedIn;
    parts.netCleanup = &C_KVNet::CurlClean;
    parts.postForm = &PostForm;
    parts.loginNameOf = &LoginNameOf;
    return KVInstallServiceParts(parts);
}

I_KVSignInProbe* KVServerSignInProbe()
{
    return &g_probe;
}
