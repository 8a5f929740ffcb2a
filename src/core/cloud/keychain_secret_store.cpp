/*
 * Runs each read, write and removal as one keychain job: makeJob builds it, runJob starts it and
 * waits for its finished signal, and the caller then inspects the job's error. The job must
 * outlive both the wait and the reading of its result, so each coroutine holds it in a JobPtr
 * until it ends.
 */
#include "core/cloud/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <memory>

namespace md {
namespace {
// deleteLater leaves the destruction to the event loop, since the coroutine may resume from inside
// the job's own finished signal.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <class J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template <class J>
JobPtr<J> makeJob(const QString& service, const QString& key) {
    JobPtr<J> job(new J(service));
    // The JobPtr is the sole owner; a job that also deleted itself after finishing could be gone
    // before its error is read.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Some keychain back ends finish inside start(); the flag covers that case.
Task<> runJob(QKeychain::Job* job) {
    auto done = std::make_shared<bool>(false);
    // Connected before start(), or a finish inside it would go unseen and the wait below would
    // never end.
    QObject::connect(job, &QKeychain::Job::finished, job, [done] { *done = true; });
    job->start();
    if (!*done) co_await qCoro(job, &QKeychain::Job::finished);
}

SecretStoreError failure(const char* what, QKeychain::Job* job) {
    return SecretStoreError(QStringLiteral("The system keychain could not %1 the entry: %2")
                                .arg(QString::fromUtf8(what), job->errorString()));
}
}  // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    auto run = runJob(job.get());
    co_await std::move(run);
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw failure("read", job.get());
    co_return job->textData();
}

Task<> KeychainSecretStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    auto run = runJob(job.get());
    co_await std::move(run);
    if (job->error() != QKeychain::NoError) throw failure("write", job.get());
}

Task<> KeychainSecretStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    auto run = runJob(job.get());
    co_await std::move(run);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("remove", job.get());
}

}  // namespace md
