/*
 * Starts the HTTP layer once before all tests and exits with 1 if that fails.
 */
#include <gtest/gtest.h>

#include "platform/http/http.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (auto st = vantrel::http::global_init(); !st) return 1;
    return RUN_ALL_TESTS();
}
