// What the application centre takes from the layers above it (service client, data records, vaults). Each layer
// installs its makers before the centre is created; a missing one leaves the centre without that
// object, and the centre's getters say so.
#pragma once

#include <QMap>
#include <QString>

class I_KVExternalLogin;
class I_KVInternetCheckConnexion;
class I_KVMetaVaultInfo;
class I_KVVault;

// The connectivity checker, owned by the centre.
using KVInternetCheckMaker = I_KVInternetCheckConnexion* (*)();
// Whether the service's version gate lets this version run.
using KVVersionGate = bool (*)(const QString& url);
// Receives the client factory's external login provider (which may be null) at start-up.
using KVExternalLoginSink = void (*)(I_KVExternalLogin* login);
// Whether an account is signed in (the service client holds a login record).
using KVSignedInTest = bool (*)();
// Releases the HTTP library's process-wide state when the centre goes.
using KVNetCleanup = void (*)();
// The vault registry, created on first use and kept until the process ends.
using KVMetaVaultInfoMaker = I_KVMetaVaultInfo* (*)();
// A new remote storage vault owned by the caller.
using KVRemoteVaultMaker = I_KVVault* (*)();
// One multipart POST through the service client's transport: the file parts (part name -> path of
// the file) and the fields, besides the transport's own ticket and device; the transport's result
// (0 on success).
using KVFormPoster
    = int (*)(const QString& url, const QMap<QString, QString>& files, const QMap<QString, QString>& fields);
// The login name in the text of a login record (the setting "LoginInfo"); "" when it holds none.
using KVLoginNameReader = QString (*)(const QString& loginRecord);

// Each setter installs (or, with null, removes) one maker; safe against concurrent readers.
void SetInternetCheckMaker(KVInternetCheckMaker maker);
void SetVersionGate(KVVersionGate gate);
void SetExternalLoginSink(KVExternalLoginSink sink);
void SetSignedInTest(KVSignedInTest test);
void SetNetCleanup(KVNetCleanup cleanup);
void SetMetaVaultInfoMaker(KVMetaVaultInfoMaker maker);
void SetRemoteVaultMaker(KVRemoteVaultMaker maker);
void SetFormPoster(KVFormPoster poster);
void SetLoginNameReader(KVLoginNameReader reader);

KVInternetCheckMaker GetInternetCheckMaker();

// The connectivity checker that serves when no application centre exists (tools and tests that
// run the service client alone); the centre's own checker wins when there is one.
void SetStandaloneInternetCheck(I_KVInternetCheckConnexion* checker);
I_KVInternetCheckConnexion* GetStandaloneInternetCheck();
KVVersionGate GetVersionGate();
KVExternalLoginSink GetExternalLoginSink();
KVSignedInTest GetSignedInTest();
KVNetCleanup GetNetCleanup();
KVMetaVaultInfoMaker GetMetaVaultInfoMaker();
KVRemoteVaultMaker GetRemoteVaultMaker();
KVFormPoster GetFormPoster();
KVLoginNameReader GetLoginNameReader();
