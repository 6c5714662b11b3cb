// The re-entrant lock with its diagnostic codes, the received-count text and
// the two sets of defaults.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "serial/commport.h"
#include "serial/testcriticalsection.h"

using namespace silotherm;

// The expected codes show each Enter reporting tag × 256 + identifier + 16 and each Leave the same
// without the 16, e.g. Enter(2) on section 111 gives 2*256+111+16. The other thread's failed
// TryEnter adds no code.
TEST(TestCriticalSection, IsReentrantAndReportsTagAndIdentifier) {
    std::vector<uint32_t> codes;
    SetTestSectionReporter([&](uint32_t code, uint64_t) { codes.push_back(code); });
    TTestCriticalSection section(111);
    section.Enter(2);
    section.Enter(0);  // the same thread again
    bool otherGotIt = true;
    // The owner still holds the section twice, so a TryEnter from another thread must fail rather
    // than block.
    std::thread([&] { otherGotIt = section.TryEnter(1); }).join();
    section.Leave(0);
    section.Leave(2);
    // Clearing the reporter here keeps the later thread's Enter and Leave out of codes.
    SetTestSectionReporter({});
    EXPECT_FALSE(otherGotIt);
    EXPECT_EQ(codes, (std::vector<uint32_t>{2 * 256 + 111 + 16, 111 + 16, 111, 2 * 256 + 111}));
    // After both Leaves the section is free, so another thread can take it; it leaves again so
    // nothing stays held.
    std::thread([&] { otherGotIt = section.TryEnter(1); if (otherGotIt) section.Leave(1); }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(TestCriticalSection, GlobalFT3LockIsOneProcessWideLockWithIdentifier14) {
    EXPECT_EQ(GlobalFT3Lock().Id(), 14);
    EXPECT_EQ(&GlobalFT3Lock(), &GlobalFT3Lock());
}

TEST(ReceivedCountMessage, TakesTheRussianSuffixForTwoThreeAndFour) {
    const struct {
        long count;
        const char* suffix;
    } cases[] = {{0, ""},    {1, ""},   {2, "а"},  {3, "а"},  {4, "а"},   {5, ""},    {11, ""},  {12, ""},
                 {13, ""},   {14, ""},  {21, ""},  {22, "а"}, {104, "а"}, {112, ""},  {1000, ""}, {65534, "а"}};
    // The suffix is added when the last digit is 2, 3 or 4 and the last two digits are not 12 to
    // 14: 22 and 104 take it, 12 and 112 do not. The expected count follows the same rule.
    for (const auto& c : cases)
        EXPECT_EQ(ReceivedCountMessage(c.count, 1), "Принято " + std::to_string(c.count) + " байт" + c.suffix +
                                                        " ожидалось 1 байт")
            << c.count;
    EXPECT_EQ(ReceivedCountMessage(3, 22), "Принято 3 байта ожидалось 22 байта");
}

TEST(CommPortDefaults, ComponentAndMainWindowValues) {
    TCommPort port;
    EXPECT_EQ(port.Number(), 0);
    EXPECT_FALSE(port.Enable());
    EXPECT_FALSE(port.Echo());
    EXPECT_FALSE(port.is485());
    EXPECT_EQ(port.Status(), "отсутствует");
    EXPECT_TRUE(port.ChangeCursor());
    EXPECT_FALSE(port.RsvClear());
    EXPECT_EQ(port.RPriority(), TThreadPriority::tpLower);
    EXPECT_TRUE(port.SynchronizeRsv());
    EXPECT_EQ(port.Param().BaudRate, 9600u);
    EXPECT_EQ(port.Param().ByteSize, 8);
    EXPECT_EQ(port.Param().Flags, 17u);
    EXPECT_EQ(port.TimeOut(), (TPortTimeOut{50, 50, 0, 5, 10}));

    // Replaces the component's defaults: the parameters become exactly those of main, and the
    // timeouts, RsvClear and ChangeCursor change as well.
    port.ApplyMainWindowDefaults();
    TPortParametrs main;
    main.DCBlength = 28;
    main.BaudRate = 19200;
    main.Flags = 16;
    EXPECT_EQ(port.Param(), main);
    EXPECT_EQ(port.TimeOut(), (TPortTimeOut{50, 50, 100, 10, 5}));
    EXPECT_TRUE(port.RsvClear());
    EXPECT_FALSE(port.ChangeCursor());
    EXPECT_EQ(sizeof(TPortParametrs), 28u);  // stored whole in the settings file
}
