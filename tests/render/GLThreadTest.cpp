#include <gtest/gtest.h>

#include <thread>

#include "render/GLThread.h"

namespace {

// The epoch changes whenever the context current on the GL thread is another one: when another
// thread claims, and when that thread then claims another context (the one the first thread had).
TEST(GLThread, TheEpochChangesWithEveryOtherContext) {
    GLThread::Release();
    const int a = 0, b = 0;
    GLThread::Claim(&a);
    const unsigned first = GLThread::ContextEpoch();
    GLThread::Claim(&a);
    EXPECT_EQ(GLThread::ContextEpoch(), first) << "the same context again";
    unsigned onB = 0, onA = 0;
    std::thread other([&] {
        GLThread::Claim(&b);
        onB = GLThread::ContextEpoch();
        GLThread::Claim(&a);
        onA = GLThread::ContextEpoch();
    });
    other.join();
    EXPECT_NE(onB, first);
    EXPECT_NE(onA, onB);
    EXPECT_FALSE(GLThread::IsCurrent());
    GLThread::Release();
}

}  // namespace
