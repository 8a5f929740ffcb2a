/*
 * Builds the process's settings from three layers: the defaults in the struct, then the settings
 * file, then environment variables. load() reads the file once and runs pick() for each field,
 * then passes the service addresses through the address check. current() keeps the result for the
 * rest of the process. A missing or unreadable file is no error for the caller: the defaults and
 * the environment still apply.
 */
#include "core/app_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <optional>

#include "core/log.h"
#include "core/secure_address.h"
#include "core/outside_file.h"

namespace md {
namespace {
// Empty until the first current() or overrideForTesting(). As a static inside a function it is
// built on first use, whatever the initialisation order of other files.
std::optional<AppSettings>& stored() {
    static std::optional<AppSettings> s;
    return s;
}

QString jsonTypeName(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a true/false value");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        // Covers strings, and would also name an undefined value as text; the callers filter out
        // undefined values before they report a type.
        default:
            return QStringLiteral("text");
    }
}

// A value of the wrong type is left out, and said so.
void wrongType(const char* key, const QJsonValue& v, const char* expected) {
    log::write(QStringLiteral("Settings"),
               QStringLiteral("\"%1\" in the settings file is %2, not %3; it is ignored")
                   .arg(QLatin1String(key), jsonTypeName(v), QLatin1String(expected)));
}

// The later source wins. With updatePlatform at its default "linux", a file value "a" replaces it,
// and an environment value "b" replaces that. An empty text in either place counts as not given,
// so it cannot clear a field.
void pick(QString& field, const QJsonObject& json, const char* key, const char* env) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isString()) wrongType(key, value, "text");
    // Gives an empty string for an absent value or one of the wrong type, so the field then keeps
    // what it had.
    const QString fromFile = value.toString();
    if (!fromFile.isEmpty()) field = fromFile;
    const QByteArray fromEnv = qgetenv(env);
    if (!fromEnv.isEmpty()) field = QString::fromUtf8(fromEnv);
}

QJsonObject readFile() {
    QString path = qEnvironmentVariable("MELODRIFT_CLOUD_CONFIG");
    if (path.isEmpty()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        path = dir + QStringLiteral("/settings.json");
    }
    QByteArray bytes;
    try {
        bytes = readOutsideFile(path, kSettingsFileLimit);
    } catch (const OutsideFileError& e) {
        // Having no settings file is an ordinary case and passes silently; other failures are
        // logged. Both return an empty object, which leaves each key undefined for pick().
        if (e.kind() != OutsideFileError::Kind::missing)
            log::write(QStringLiteral("Settings"),
                       QStringLiteral("settings not read: ") + e.message());
        return {};
    }
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON whose root is not an object, such as a list, is turned down as well, since the
    // settings are looked up by key.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        log::write(QStringLiteral("Settings"),
                   QStringLiteral("ignoring %1: %2").arg(path, error.errorString()));
        return {};
    }
    return doc.object();
}
}  // namespace

AppSettings AppSettings::load() {
    AppSettings s;
    const QJsonObject json = readFile();
    pick(s.goApiHost, json, "goApiHost", "MELODRIFT_GO_API_HOST");
    pick(s.mlApiHost, json, "mlApiHost", "MELODRIFT_ML_API_HOST");
    const QJsonValue firebase = json.value(QLatin1String("firebase"));
    if (!firebase.isUndefined() && !firebase.isObject())
        wrongType("firebase", firebase, "an object");
    // An absent or mistyped "firebase" becomes an empty object, so the environment variables can
    // still fill its fields.
    const QJsonObject fb = firebase.toObject();
    pick(s.firebase.apiKey, fb, "apiKey", "MELODRIFT_FIREBASE_API_KEY");
    pick(s.firebase.appId, fb, "appId", "MELODRIFT_FIREBASE_APP_ID");
    pick(s.firebase.messagingSenderId, fb, "messagingSenderId",
         "MELODRIFT_FIREBASE_MESSAGING_SENDER_ID");
    pick(s.firebase.projectId, fb, "projectId", "MELODRIFT_FIREBASE_PROJECT_ID");
    pick(s.firebase.storageBucket, fb, "storageBucket", "MELODRIFT_FIREBASE_STORAGE_BUCKET");
    pick(s.firebase.bundleId, fb, "bundleId", "MELODRIFT_FIREBASE_BUNDLE_ID");
    pick(s.googleClientId, json, "googleClientId", "MELODRIFT_GOOGLE_CLIENT_ID");
    pick(s.googleServerClientId, json, "googleServerClientId",
         "MELODRIFT_GOOGLE_SERVER_CLIENT_ID");
    pick(s.googleClientSecret, json, "googleClientSecret", "MELODRIFT_GOOGLE_CLIENT_SECRET");
    pick(s.appleServiceId, json, "appleServiceId", "MELODRIFT_APPLE_SERVICE_ID");
    pick(s.releaseManifestUrl, json, "releaseManifestUrl", "MELODRIFT_RELEASE_MANIFEST_URL");
    pick(s.updatePlatform, json, "updatePlatform", "MELODRIFT_UPDATE_PLATFORM");
    pick(s.identityToolkitBase, json, "identityToolkitBase", "MELODRIFT_IDENTITY_TOOLKIT_BASE");
    pick(s.secureTokenBase, json, "secureTokenBase", "MELODRIFT_SECURE_TOKEN_BASE");
    pick(s.firestoreBase, json, "firestoreBase", "MELODRIFT_FIRESTORE_BASE");
    // Every one of these receives a key or a token.
    s.goApiHost = secureServiceAddress(s.goApiHost, QStringLiteral("goApiHost"));
    // The checks come after all the picks, so they cover an address from the environment as well
    // as one from the file.
    s.mlApiHost = secureServiceAddress(s.mlApiHost, QStringLiteral("mlApiHost"));
    // The pairs hold pointers to the fields of s, so the writes through field change s itself,
    // although the pairs are copies.
    for (auto [field, name] : {std::pair{&s.identityToolkitBase, "identityToolkitBase"},
                               std::pair{&s.secureTokenBase, "secureTokenBase"},
                               std::pair{&s.firestoreBase, "firestoreBase"}}) {
        *field = secureServiceAddress(*field, QLatin1String(name));
        // An empty address stays empty, as a scheme alone would make it look configured.
        if (!field->isEmpty()) *field = withHttpsUnlessGiven(*field);
    }
    return s;
}

const AppSettings& AppSettings::current() {
    // The file and the environment are read only once; changes made to them later are not seen
    // until the next run.
    if (!stored()) stored() = load();
    return *stored();
}

// Called before the first current(), it also keeps the file from being read there. Later it
// changes the object behind references already handed out.
void AppSettings::overrideForTesting(const AppSettings& settings) { stored() = settings; }

}  // namespace md
