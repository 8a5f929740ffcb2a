/*
 * Exercises a state holder that signals changes, a keyed family of such holders, coroutine tasks,
 * a named channel with two ends, and the prefix of log lines. The asynchronous tests hand their
 * tasks to test::run, which gives back the result or throws the task's error, so ordinary
 * expectations can be used on coroutines. The types declared here are small probes for equality,
 * for the survival of an error's type and for counting copies. The copy counter is static, so the
 * test that reads it sets it to zero first.
 */
#include <gtest/gtest.h>

#include "core/async.h"
#include "core/log.h"
#include "core/method_channel.h"
#include "core/notifier.h"
#include "support/test_support.h"

namespace md {
namespace {

// The defaulted comparison covers both fields, so setting the same number again gives an equal
// state. withValue() changes a copy, because a change in place would leave no old state to compare
// the new one with.
struct Counter {
    int value = 0;
    QString label;
    bool operator==(const Counter&) const = default;
    Counter withValue(int v) const {
        Counter c = *this;
        c.value = v;
        return c;
    }
};

class CounterNotifier : public Notifier<Counter> {
public:
    void set(int v) { setState(state().withValue(v)); }
};

TEST(Notifier, EmitsOnlyWhenTheStateChanges) {
    CounterNotifier n;
    int emitted = 0;
    QObject::connect(&n, &NotifierBase::changed, [&] { ++emitted; });
    // From 0, the first call changes the state to 1 and emits, the second repeats 1 and stays
    // silent, and the third changes it to 2 and emits. No event loop runs in between, so the
    // signal has to arrive within set() itself.
    n.set(1);
    n.set(1);
    n.set(2);
    EXPECT_EQ(emitted, 2);
    EXPECT_EQ(n.state().value, 2);
}

TEST(NotifierFamily, MakesOneHolderPerKey) {
    int made = 0;
    // The factory runs only when a key is first asked for. Three get() calls on two keys make two
    // holders: "a" still has its 5 on the second call, and "b" starts at 0.
    NotifierFamily<QString, CounterNotifier> family([&](const QString&) {
        ++made;
        return std::make_unique<CounterNotifier>();
    });
    family.get(QStringLiteral("a")).set(5);
    EXPECT_EQ(family.get(QStringLiteral("a")).state().value, 5);
    EXPECT_EQ(family.get(QStringLiteral("b")).state().value, 0);
    EXPECT_EQ(made, 2);
}

// The parameters are taken by value, so they are copied into the coroutine's frame and stay valid
// across the suspension at the delay.
Task<int> addLater(int a, int b) {
    co_await delay(5);
    co_return a + b;
}

TEST(AwaitedSteps, StepsRunInOrderAndErrorsReachTheAwaiter) {
    EXPECT_EQ(test::run(addLater(2, 3)), 5);
    auto failing = []() -> Task<int> {
        co_await delay(1);
        // The throw comes after a suspension, so the error cannot leave through the original call
        // and has to be carried by the task to whoever awaits it.
        throw AppError(QStringLiteral("boom"));
    };
    EXPECT_THROW(test::run(failing()), AppError);
    const QByteArray bytes = test::run(inBackground([] { return QByteArray("abc"); }));
    EXPECT_EQ(bytes, QByteArray("abc"));
}

// A distinct subclass makes slicing visible: an error rethrown as a plain AppError would miss the
// handler for this type.
class TooLongForTest : public AppError {
public:
    using AppError::AppError;
};

// Copies of a worker's result, counted: a decoded recording is hundreds of
// megabytes.
struct CountedCopies {
    static inline int copies = 0;
    CountedCopies() = default;
    CountedCopies(const CountedCopies&) { ++copies; }
    CountedCopies(CountedCopies&&) noexcept = default;
    CountedCopies& operator=(const CountedCopies&) {
        ++copies;
        return *this;
    }
    CountedCopies& operator=(CountedCopies&&) noexcept = default;
};

// The worker's own error reaches the co_await, type and message, as it
// does for work on the window's thread; the result is moved, never copied.
TEST(AwaitedSteps, WorkInTheBackgroundKeepsItsErrorsAndResult) {
    auto typed = []() -> Task<QString> {
        try {
            auto working = inBackground([]() -> int { throw TooLongForTest(QStringLiteral("too long")); });
            co_await std::move(working);
        } catch (const TooLongForTest& e) {
            co_return e.message();
        } catch (const std::exception& e) {
            // Reached only when the thrown type was lost on the way. The prefix then fails the
            // comparison and shows what arrived instead.
            co_return QStringLiteral("other error: ") + QString::fromUtf8(e.what());
        }
        co_return QStringLiteral("no error");
    };
    EXPECT_EQ(test::run(typed()).toStdString(), "too long");
    auto untyped = []() -> Task<QString> {
        try {
            // This work returns nothing and throws a standard exception outside the AppError
            // family, so both the void case and foreign errors are covered.
            auto working = inBackground([] { throw std::runtime_error("plain"); });
            co_await std::move(working);
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QStringLiteral("no error");
    };
    EXPECT_EQ(test::run(untyped()).toStdString(), "plain");
    CountedCopies::copies = 0;
    // Returning the temporary is free of copies by the language's own rules, so any copy counted
    // here would come from passing the result between threads and through the task.
    test::run(inBackground([] { return CountedCopies(); }));
    EXPECT_EQ(CountedCopies::copies, 0);
}

TEST(MethodChannel, WithoutHandlerAnswersNotImplemented) {
    MethodChannel lib(QStringLiteral("test/none"));
    try {
        test::run(lib.invokeMethod(QStringLiteral("ping")));
        FAIL() << "expected MissingPluginException";
    } catch (const MissingPluginException& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ping")));
    }
}

TEST(MethodChannel, CallsTheOtherEndAndCarriesTypedErrors) {
    MethodChannel lib(QStringLiteral("test/echo"));
    // The two ends find each other by the shared name; End::Host marks this object as the side
    // that answers the first one.
    MethodChannel host(QStringLiteral("test/echo"), MethodChannel::End::Host);
    host.setMethodCallHandler([](MethodCall call) -> Task<QVariant> {
        co_await delay(1);
        if (call.method == QLatin1String("echo")) co_return call.arguments;
        if (call.method == QLatin1String("fail"))
            throw PlatformException(QStringLiteral("BAD"), QStringLiteral("bad input"));
        // The caller sees this as MissingPluginException, the same error as when no handler is
        // set, whereas a PlatformException arrives with its code and message intact.
        throw NotImplemented();
    });
    const QVariantMap args{{QStringLiteral("x"), 1}};
    EXPECT_EQ(test::run(lib.invokeMethod(QStringLiteral("echo"), args)).toMap(), args);
    try {
        test::run(lib.invokeMethod(QStringLiteral("fail")));
        FAIL();
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("BAD"));
        EXPECT_EQ(e.message(), QStringLiteral("bad input"));
    }
    EXPECT_THROW(test::run(lib.invokeMethod(QStringLiteral("other"))), MissingPluginException);
    // The library's own end has no handler: a host call is not implemented.
    EXPECT_THROW(test::run(host.invokeMethod(QStringLiteral("openFiles"))), MissingPluginException);
    host.setMethodCallHandler({});
}

TEST(Log, LinesCarryTheComponentPrefix) {
    test::LogCapture capture;
    Logger(QStringLiteral("HTTP")).info(QStringLiteral("GET /x"));
    // This is an ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().front(), QStringLiteral("[HTTP] GET /x"));
}

}  // namespace
}  // namespace md
