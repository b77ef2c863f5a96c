// What the application centre takes from the layers above it, as two sets of parts: the service
// client's and the vaults'. Each layer installs its set once at start-up with its install call
// (KVInstallServiceLayer(), KVInstallVaultLayer()), in layer order and before the centre is created;
// a part found empty when the centre needs it is an error line and a failure result.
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

// What the service client gives the centre.
struct s_KVServiceParts {
    KVInternetCheckMaker makeInternetCheck = nullptr;
    KVVersionGate versionGate = nullptr;
    KVExternalLoginSink takeExternalLogin = nullptr;
    KVSignedInTest signedIn = nullptr;
    KVNetCleanup netCleanup = nullptr;
    KVFormPoster postForm = nullptr;
    KVLoginNameReader loginNameOf = nullptr;
};

// What the vault layer gives the centre.
struct s_KVVaultParts {
    KVMetaVaultInfoMaker makeMetaVaultInfo = nullptr;
    KVRemoteVaultMaker makeRemoteVault = nullptr;
};

// False, with an error line, when installed twice or before the layer below (the core's parts for the
// service's, the service's for the vaults').
bool KVInstallServiceParts(const s_KVServiceParts& parts);
bool KVInstallVaultParts(const s_KVVaultParts& parts);
// Null until installed.
const s_KVServiceParts* KVGetServiceParts();
const s_KVVaultParts* KVGetVaultParts();
// For tests and the end of the process.
void KVUninstallServiceParts();
void KVUninstallVaultParts();

// One part each; null while its layer is not installed.
KVInternetCheckMaker GetInternetCheckMaker();
KVVersionGate GetVersionGate();
KVExternalLoginSink GetExternalLoginSink();
KVSignedInTest GetSignedInTest();
KVNetCleanup GetNetCleanup();
KVFormPoster GetFormPoster();
KVLoginNameReader GetLoginNameReader();
KVMetaVaultInfoMaker GetMetaVaultInfoMaker();
KVRemoteVaultMaker GetRemoteVaultMaker();

// The connectivity checker that serves when no application centre exists (tools and tests that
// run the service client alone); the centre's own checker wins when there is one. An object the
// service client hands over while it lives, not a start-up part.
void SetStandaloneInternetCheck(I_KVInternetCheckConnexion* checker);
I_KVInternetCheckConnexion* GetStandaloneInternetCheck();
