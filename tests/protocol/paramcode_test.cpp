// The equipment dialog's parameter codes and what they read and write.
#include <gtest/gtest.h>

#include <vector>

#include "protocol/paramcode.h"

using namespace silotherm;

// "Считать все параметры" walks the codes; they must name the parameters in
// the order the controller commands read them, the port field's sub-index
// going with 332.
TEST(ParamCode, AllCodesReadTheParametersInOrder) {
    for (const uint8_t port : {uint8_t{0}, uint8_t{5}}) {
        std::vector<TParamRef> refs;
        for (const int code : kAllParamCodes) {
            ASSERT_TRUE(IsParamCode(code)) << code;
            refs.push_back(ParamRefOfCode(code, port));
            EXPECT_FALSE(ParamCodeName(code).empty()) << code;
        }
        EXPECT_EQ(refs, AllParamsOrder(port));
    }
    for (const int code : {kNoParamCode, 0, 305, 3050, 3057, 333}) {
        EXPECT_FALSE(IsParamCode(code)) << code;
        EXPECT_EQ(ParamCodeName(code), "") << code;
    }
    EXPECT_EQ(ParamCodeName(3054), "\"Коэффициент коррекции\nканал №4\"");
}
