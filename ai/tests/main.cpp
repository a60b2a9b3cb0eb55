#include <gtest/gtest.h>

#include "platform/http/http.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (auto s = vantrel::http::global_init(); !s) {
        fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
