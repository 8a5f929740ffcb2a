// Initialisation of the cloud back end. With no options configured (the
// default, and always in tests) initializeApp throws, and everything that
// depends on it stays inert for the run.
#pragma once
#include "core/app_settings.h"
#include "core/errors.h"

namespace md {

class FirebaseException : public AppError {
public:
    FirebaseException(QString code, QString message)
        : AppError(QStringLiteral("[%1] %2").arg(code, message)), code_(std::move(code)) {}
    const QString& code() const { return code_; }

private:
    QString code_;
};

class FirebaseApp {
public:
    // Throws FirebaseException("core/not-configured", ...) when the options
    // are incomplete.
    static void initializeApp(const FirebaseOptions& options);
    static bool isInitialized();
    static const FirebaseOptions& options();
    static void resetForTesting();
};

}  // namespace md
