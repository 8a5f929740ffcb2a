// A reply refused for its size ends its connection at once: the server sees
// it closed, and no more of its bytes are taken in.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "network/endless_peer_fixture.h"
#include "network/http_engine.h"
#include "support/test_support.h"

namespace md {
namespace {

TEST(RefusedReply, AnEndlessAnswerPastTheLimitClosesItsConnection) {
    test::EndlessPeer peer;
    HttpEngineOptions options;
    options.maxBodyBytes = 4LL << 20;
    HttpEngine engine(options);
    HttpRequest request;
    request.url = QUrl(peer.url("/api/v1/academy/curriculum"));
    try {
        test::run(engine.send(request));
        ADD_FAILURE() << "no failure";
    } catch (const HttpClientError& e) {
        EXPECT_EQ(e.kind(), HttpFailureKind::tooLarge);
    }
    const qint64 atRefusal = peer.bytesWritten();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(test::waitUntil([&] { return peer.closedByClient(); }, 3000))
        << "still open after " << clock.elapsed() << " ms and " << (peer.bytesWritten() >> 20)
        << " MiB";
    // What the kernel's buffers held at most, not a stream that went on.
    EXPECT_LT(peer.bytesWritten() - atRefusal, 32LL << 20) << (atRefusal >> 20) << " MiB before";
}

}  // namespace
}  // namespace md
