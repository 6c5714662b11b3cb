#include "protocol/ft3frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/errors.h"
#include "common/hexdump.h"

using namespace silotherm;

namespace {

ByteBuffer Frame(ByteBuffer user, uint16_t withoutLength = 0) {
    MakePackageFT3(user, withoutLength);
    return user;
}

std::string ThrownMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(FT3Crc, CheckValueWrittenHighOctetFirst) {
    const std::string digits = "123456789";
    EXPECT_EQ(CrcFT3Of(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0xC2B7);
    ByteBuffer b(digits.begin(), digits.end());
    b.resize(11);
    EXPECT_EQ(CRC_FT3(b, 0, 9), 9u);
    EXPECT_EQ(b[9], 0xC2);
    EXPECT_EQ(b[10], 0xB7);
}

TEST(FT3Crc, NeverWritesPastTheBuffer) {
    ByteBuffer b(10, 0);
    EXPECT_THROW(CRC_FT3(b, 0, 9), EShareFT3Exception);  // CRC would need octets 9 and 10
    EXPECT_THROW(CRC_FT3(b, 65535, 16), EShareFT3Exception);
    EXPECT_EQ(b, ByteBuffer(10, 0));
}

TEST(FT3Frame, LengthsFollowTheBlockRule) {
    const std::pair<int, int> cases[] = {{0, 20}, {14, 20}, {15, 20}, {16, 23},
                                         {31, 38}, {32, 41}, {255, 290}};
    for (auto [l, len] : cases) {
        EXPECT_EQ(CalcLenPackageFT3(static_cast<uint8_t>(l)), len) << l;
        ByteBuffer user(static_cast<size_t>(l), 0x55);
        EXPECT_EQ(Frame(user).size(), static_cast<size_t>(len)) << l;
    }
}

TEST(FT3Frame, IdentifierRequest) {
    ByteBuffer b = {0x53, 0xFE, 0xFA, 0x00, 0x00, 0x01};
    MakePackageFT31(b, 0);
    EXPECT_EQ(HexDump(b), " A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 EC");
}

TEST(FT3Frame, ShortBlockZeroIsPaddedAndCovered) {
    ByteBuffer f = Frame({0x01, 0x02});
    ASSERT_EQ(f.size(), 20u);
    ByteBuffer block(f.begin() + 2, f.begin() + 18);
    EXPECT_EQ(block[0], 2);
    uint16_t crc = CrcFT3Of(block.data(), block.size());
    EXPECT_EQ(f[18], crc >> 8);
    EXPECT_EQ(f[19], crc & 0xFF);
}

TEST(FT3Frame, DataEndingOnABlockBoundaryHasNoEmptyTrailingBlock) {
    // 15 + 16 user octets fill blocks 0 and 1 exactly.
    ByteBuffer f = Frame(ByteBuffer(31, 0xAA));
    ASSERT_EQ(f.size(), 38u);
    EXPECT_NO_THROW(TestPackageCRC_FT3(f, 0));
    EXPECT_EQ(CollectUserOctetsFT3(f, 31), ByteBuffer(31, 0xAA));
}

TEST(FT3Frame, WithoutLengthUsesTheFirstOctetAsLength) {
    ByteBuffer f = Frame({0x07, 0x11, 0x22}, 1);
    EXPECT_EQ(f[2], 0x07);
    EXPECT_EQ(f[3], 0x11);
    EXPECT_EQ(f[4], 0x22);
    EXPECT_EQ(f.size(), 20u);
}

TEST(FT3Frame, TooMuchUserDataFailsWhileBuilding) {
    ByteBuffer b(460, 1);  // would not fit the 512-octet work area
    EXPECT_EQ(ThrownMessage([&] { MakePackageFT3(b, 1); }), "Выход за границы массива");
    EXPECT_EQ(b.size(), 460u);  // the caller's data stays as it was
}

TEST(FT3Frame, UserOctetWalkSkipsCrcPairs) {
    ByteBuffer user(100);
    for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i);
    ByteBuffer f = Frame(user);
    EXPECT_EQ(CollectUserOctetsFT3(f, 100), user);

    // The same walk by hand with NextPosFT3, as a reply is unwrapped.
    uint16_t start = 2, index = 1;
    ByteBuffer walked;
    for (size_t i = 0; i < user.size(); ++i) {
        walked.push_back(f[start + index]);
        NextPosFT3(f, start, index, false);
    }
    EXPECT_EQ(walked, user);
}

TEST(FT3Frame, WalkPastTheBufferFails) {
    ByteBuffer f = Frame(ByteBuffer(5, 1));
    EXPECT_EQ(ThrownMessage([&] { CollectUserOctetsFT3(f, 17); }), "Выход за границы массива");
    ByteBuffer tiny(3, 0);
    uint16_t start = 2, index = 0;
    EXPECT_THROW(NextPosFT3(tiny, start, index, false), EShareFT3Exception);
    ByteBuffer empty;
    start = 0;
    index = 0;
    EXPECT_THROW(NextPosFT3(empty, start, index, false), EShareFT3Exception);
}

TEST(FT3Check, GoodFramesPassAndShortLengthsFail) {
    for (int l : {0, 15, 16, 100, 255}) {
        ByteBuffer f = Frame(ByteBuffer(static_cast<size_t>(l), 0x3C));
        EXPECT_NO_THROW(TestPackageCRC_FT3(f, 0)) << l;
    }
    ByteBuffer two = {0xA0, 0x26};
    EXPECT_NO_THROW(TestPackageCRC_FT3(two, 0));  // nothing to check
    ByteBuffer f = Frame({1, 2, 3});
    EXPECT_EQ(ThrownMessage([&] { TestPackageCRC_FT3(f, 3); }), "Выход за границы массива");
    EXPECT_EQ(ThrownMessage([&] { TestPackageCRC_FT3(f, 4); }), "Выход за границы массива");
    EXPECT_EQ(ThrownMessage([&] { TestPackageCRC_FT3(f, 100); }), "Выход за границы массива");
}

TEST(FT3Check, CrcFailureMarksOctet7AndKeepsTheRecomputedCrc) {
    ByteBuffer good = Frame({0xD3, 0xFE, 0xFA, 0x00, 0x00, 0x01});
    ByteBuffer bad = good;
    bad[19] ^= 0x01;  // 24 ED instead of 24 EC
    EXPECT_EQ(ThrownMessage([&] { TestPackageCRC_FT3(bad, 0); }),
              "Ошибка CRC.\rНадо : EC24\rПолучили : ED24");
    EXPECT_EQ(bad[7], 0xF3);
    EXPECT_EQ(bad[18], good[18]);
    EXPECT_EQ(bad[19], good[19]);
    // A damaged second block is found too.
    ByteBuffer longer = Frame(ByteBuffer(40, 9));
    longer[25] ^= 0xFF;
    EXPECT_THROW(TestPackageCRC_FT3(longer, 0), EErrCRC);
}

TEST(FT3Check, ShortBufferWithABadCrcHasNoOctet7ToMark) {
    // Length 5 checks one octet of block 0 and its CRC; the buffer has no octet 7.
    ByteBuffer b = {0xA0, 0x26, 0x00, 0x00, 0x00};
    EXPECT_THROW(TestPackageCRC_FT3(b, 0), EErrCRC);
    EXPECT_EQ(b.size(), 5u);
}

// Block starts are 16-bit. Beyond 65535 octets they wrapped round: the blocks
// there went unchecked and their recomputed CRCs were written over earlier
// octets, with no failure. Such a buffer is refused untouched; a length inside
// it still checks that part.
TEST(FT3Check, BufferBeyondSixteenBitPositionsIsRefusedUntouched) {
    ByteBuffer big(70000, 0);
    big[0] = kFT3Start0;
    big[1] = kFT3Start1;
    // Good blocks up to 64 KiB, bad ones (CRC 00 00) behind.
    for (size_t at = 2; at + 18 <= big.size(); at += 18) {
        std::fill_n(big.begin() + static_cast<long>(at), 16, static_cast<uint8_t>(at / 18));
        if (at + 18 <= 0x10000) CRC_FT3(big, static_cast<uint16_t>(at), 16);
    }
    const ByteBuffer before = big;
    EXPECT_EQ(ThrownMessage([&] { TestPackageCRC_FT3(big, 0); }), "Выход за границы массива");
    EXPECT_TRUE(big == before);
    EXPECT_NO_THROW(TestPackageCRC_FT3(big, 2 + 18 * 100));
}

TEST(FT3Frame, WalkNeverWrapsTheBlockStart) {
    ByteBuffer big(70000, 0);
    uint16_t start = 0xFFF0, index = 15;  // the next block would start at 0x10002
    const ByteBuffer before = big;
    EXPECT_EQ(ThrownMessage([&] { NextPosFT3(big, start, index, true); }), "Выход за границы массива");
    EXPECT_EQ(start, 0xFFF0);
    EXPECT_EQ(big, before);  // no CRC written
}

TEST(FT3Frame, TestNewIsBit7) {
    EXPECT_TRUE(TestNew(0xD3));
    EXPECT_FALSE(TestNew(0x53));
}
