/*
 * Tests the readers that take the channel count, channel address, data format, two flags and the
 * data position from a reply's user data. Reply builds that data as a fixed 6-octet header
 * followed by the request part. The first octet of that part is a count code: most codes stand for
 * a fixed count, while code 15 takes the count from the next octet and so moves every later field
 * one place on. Every reader must throw EShareFT3Exception rather than read past the end of a
 * short reply.
 */
#include <gtest/gtest.h>

#include "common/errors.h"
#include "protocol/ft3data14.h"

using namespace silotherm;

namespace {
// Reply user data: header 6 octets, then the data-request part.
ByteBuffer Reply(std::initializer_list<uint8_t> tail) {
    // Sized exactly to header plus tail, so a reader that overruns the given octets reads past the
    // end of the buffer.
    ByteBuffer r(6 + tail.size());
    const uint8_t head[6] = {0xDB, 0xFA, 0x01, 0x00, 0x00, 0x94};
    std::copy(head, head + 6, r.begin());
    std::copy(tail.begin(), tail.end(), r.begin() + 6);
    return r;
}
}  // namespace

TEST(Ft3Data14, CountCodes) {
    // Codes 1 to 5 give 1, 8, 16, 32 and 64 channels; 0xF2 reads like 0x02, so only the low bits
    // choose the count.
    const std::pair<uint8_t, int> cases[] = {{0x01, 1}, {0x02, 8}, {0x03, 16}, {0x04, 32},
                                             {0x05, 64}, {0xF2, 8}};  // high bits ignored
    for (auto [code, count] : cases)
        EXPECT_EQ(GetCountDT_14(Reply({code, 0, 0, 0})), count) << int(code);
    // Code 15 reads the count from the following octet, here 200.
    EXPECT_EQ(GetCountDT_14(Reply({0x0F, 200})), 200);
    // Code 6 is neither a fixed count nor the explicit form, so it throws, and its message names
    // the code.
    try {
        GetCountDT_14(Reply({0x06}));
        FAIL();
    } catch (const EShareFT3Exception& e) {
        EXPECT_STREQ(e.what(), "Код числа каналов 6 не поддерживается");
    }
}

TEST(Ft3Data14, FieldsMoveByOneWithTheExplicitCount) {
    // Count code 1: address 0x0123 at 7-8, format at 9, data at 10.
    const ByteBuffer plain = Reply({0x01, 0x23, 0x01, 0xA5, 0xAA});
    // The address octets come low first: 0x23, 0x01 read as 0x0123, and 0x34, 0x12 below read as
    // 0x1234.
    EXPECT_EQ(GetAddrCH_14(plain), 0x0123);
    // Format octet 0xA5 gives format 5 and its high bits set both flags; 0x02 in the wide case
    // below sets neither.
    EXPECT_EQ(GetFormatDT_14(plain), 5);
    EXPECT_TRUE(IsLastTrust_14(plain));
    EXPECT_TRUE(IsFldPresent_14(plain));
    EXPECT_EQ(GetPosDT_14(plain), 10);
    // Count code 15: count at 7, address at 8-9, format at 10, data at 11.
    const ByteBuffer wide = Reply({0x0F, 0x07, 0x34, 0x12, 0x02, 0xAA});
    EXPECT_EQ(GetAddrCH_14(wide), 0x1234);
    EXPECT_EQ(GetFormatDT_14(wide), 2);
    EXPECT_FALSE(IsLastTrust_14(wide));
    EXPECT_FALSE(IsFldPresent_14(wide));
    EXPECT_EQ(GetPosDT_14(wide), 11);
}

// Each reply ends just before a field the reader needs: the count code, the explicit count, the
// second address octet, or the format octet.
TEST(Ft3Data14, AShortReplyFailsInsteadOfBeingReadPast) {
    EXPECT_THROW(GetCountDT_14(Reply({})), EShareFT3Exception);
    EXPECT_THROW(GetCountDT_14(Reply({0x0F})), EShareFT3Exception);
    EXPECT_THROW(GetAddrCH_14(Reply({0x01, 0x23})), EShareFT3Exception);
    EXPECT_THROW(GetFormatDT_14(Reply({0x0F, 1, 2, 3})), EShareFT3Exception);
    EXPECT_THROW(GetPosDT_14(Reply({})), EShareFT3Exception);
}
