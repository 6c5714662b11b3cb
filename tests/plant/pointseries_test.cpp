#include "plant/pointseries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace silotherm;

namespace {

constexpr int64_t kChunk = TPointSeries::kChunkPoints;
const TDateTime kDay = EncodeDate(2025, 3, 1);

TTITPoint Hour(int64_t h, double value) { return TTITPoint(kDay + static_cast<double>(h) / 24, value); }

std::vector<TTITPoint> Hours(int64_t from, int64_t to) {
    std::vector<TTITPoint> out;
    for (int64_t h = from; h < to; ++h) out.push_back(Hour(h, static_cast<double>(h)));
    return out;
}

// Every point of the view, checked against the hour its value names.
void ExpectHours(const TPointSeries::View& v, const std::vector<int64_t>& hours) {
    ASSERT_EQ(v.Count(), static_cast<int64_t>(hours.size()));
    int64_t i = 0;
    for (int64_t k = 0; k < v.ChunkCount(); ++k)
        for (const TStoredPoint& p : v.Chunk(k)) {
            ASSERT_EQ(p.Value(), static_cast<double>(hours[static_cast<size_t>(i)])) << i;
            ASSERT_EQ(p.UnixTime(), Hour(hours[static_cast<size_t>(i)], 0).UnixTime()) << i;
            ++i;
        }
}

}  // namespace

TEST(PointSeries, AppendsAcrossChunksAndSearchesByTime) {
    TPointSeries s;
    const int64_t n = 2 * kChunk + 5;
    for (const TTITPoint& p : Hours(0, n)) s.Append(p);
    const TPointSeries::View v = s.Read();
    ASSERT_EQ(v.Count(), n);
    ASSERT_EQ(v.ChunkCount(), 3);
    EXPECT_EQ(v.Chunk(0).size(), static_cast<size_t>(kChunk));
    EXPECT_EQ(v.Chunk(2).size(), 5u);
    std::vector<int64_t> all;
    for (int64_t h = 0; h < n; ++h) all.push_back(h);
    ExpectHours(v, all);

    // Searches at the chunk boundary, between points, before and after all.
    const int64_t b = kChunk;
    EXPECT_EQ(v.LowerBound(Hour(b, 0).Time()), b);
    EXPECT_EQ(v.UpperBound(Hour(b, 0).Time()), b + 1);
    EXPECT_EQ(v.LowerBound(Hour(b, 0).Time() - 1e-9), b);
    EXPECT_EQ(v.LowerBound(kDay - 1), 0);
    EXPECT_EQ(v.LowerBound(kDay + 1000), n);
    EXPECT_EQ(v.FindUnix(Hour(b - 1, 0).UnixTime()), b - 1);
    EXPECT_EQ(v.FindUnix(Hour(b - 1, 0).UnixTime() + 1), -1);
    EXPECT_EQ(v.LowerBoundUnix(Hour(b - 1, 0).UnixTime() + 1), b);
}

// Inserting, erasing and clearing publish a new storage; a view taken before
// keeps its own consistent prefix and its memory until it is released.
TEST(PointSeries, ReplacingKeepsEarlierViewsWholeUntilReleased) {
    TPointSeries s;
    s.Assign(Hours(0, kChunk + 10));
    {
        TPointSeries::View before = s.Read();
        // Drop hours kChunk-2 .. kChunk+2 (across the boundary) and insert 5000.
        std::vector<TTITPoint> tail = Hours(kChunk + 3, kChunk + 10);
        tail.push_back(Hour(5000, 5000));
        s.ReplaceFrom(kChunk - 2, tail);
        s.SetValue(0, -1);
        EXPECT_GT(s.RetiredCount(), 0u);

        // The earlier view still reads the series as it was (the first chunk
        // was rebuilt, so the value replaced in the new one is not its own).
        ASSERT_EQ(before.Count(), kChunk + 10);
        for (int64_t i = 0; i < before.Count(); ++i) ASSERT_EQ(before[i].Value(), static_cast<double>(i));

        std::vector<int64_t> now;
        now.push_back(0);
        for (int64_t h = 1; h < kChunk - 2; ++h) now.push_back(h);
        for (int64_t h = kChunk + 3; h < kChunk + 10; ++h) now.push_back(h);
        now.push_back(5000);
        TPointSeries::View after = s.Read();
        ASSERT_EQ(after.Count(), static_cast<int64_t>(now.size()));
        EXPECT_EQ(after[0].Value(), -1);
        for (int64_t i = 1; i < after.Count(); ++i)
            ASSERT_EQ(after[i].Value(), static_cast<double>(now[static_cast<size_t>(i)])) << i;
    }
    // Readers gone: the next change (or a reclaim) frees what was retired.
    s.Reclaim();
    EXPECT_EQ(s.RetiredCount(), 0u);
    s.Clear();
    EXPECT_EQ(s.Read().Count(), 0);
    EXPECT_EQ(s.RetiredCount(), 0u);
    s.Append(Hour(7, 7));
    ExpectHours(s.Read(), {7});
}

// The directory of chunks grows by publishing a bigger copy; a reader of the
// old directory keeps its prefix.
TEST(PointSeries, GrowingTheDirectoryUnderAReader) {
    TPointSeries s;
    s.Append(Hour(0, 0));
    TPointSeries::View first = s.Read();
    const int64_t n = 40 * kChunk;  // past the first directory of 16 chunks
    for (int64_t h = 1; h < n; ++h) s.Append(Hour(h, static_cast<double>(h)));
    EXPECT_EQ(first.Count(), 1);
    EXPECT_EQ(first[0].Value(), 0);
    TPointSeries::View all = s.Read();
    ASSERT_EQ(all.Count(), n);
    EXPECT_EQ(all[n - 1].Value(), static_cast<double>(n - 1));
    EXPECT_EQ(all.LowerBound(Hour(n / 2, 0).Time()), n / 2);
}

// One thread appends, replaces values, inserts and rebuilds the tail while
// another reads: every view must be a prefix in time order whose values
// belong to their times. Run under ThreadSanitizer (README) this also proves
// the absence of data races.
TEST(PointSeries, ConcurrentWriterAndReader) {
    TPointSeries s;
    std::atomic<bool> done{false};
    std::atomic<int64_t> views{0};
    std::atomic<bool> readerEnded{false};
    std::thread reader([&] {
        struct End {
            std::atomic<bool>& flag;
            ~End() { flag.store(true); }
        } end{readerEnded};
        while (!done.load()) {
            TPointSeries::View v = s.Read();
            TDateTime last = -1;
            for (int64_t k = 0; k < v.ChunkCount(); ++k)
                for (const TStoredPoint& p : v.Chunk(k)) {
                    ASSERT_GT(p.Time(), last);
                    last = p.Time();
                    // Value is the hour, or its negation once replaced.
                    const double h = std::round((p.Time() - kDay) * 24);
                    ASSERT_TRUE(p.Value() == h || p.Value() == -h) << p.Value() << " " << h;
                    ASSERT_EQ(p.UnixTime(), Hour(static_cast<int64_t>(h), 0).UnixTime());
                }
            if (v.Count() > 0) {
                ASSERT_GE(v.FindUnix(v.Back().UnixTime()), 0);
            }
            views.fetch_add(1);
        }
    });
    const int64_t n = 6 * kChunk;
    for (int64_t h = 0; h < n; h += 2) {
        s.Append(Hour(h, static_cast<double>(h)));
        s.SetValue(s.WriterCount() - 1, -static_cast<double>(h));
        if (h % 301 == 0 && h > 10) {
            // An earlier point arrives: the odd hour h - 7 goes in its place.
            std::vector<TTITPoint> tail{Hour(h - 7, static_cast<double>(h - 7))};
            int64_t at = 0;
            {
                const TPointSeries::View v = s.Read();
                at = v.UpperBound(Hour(h - 7, 0).Time());
                v.CopyOut(at, v.Count(), tail);
            }
            s.ReplaceFrom(at, tail);
        }
    }
    while (views.load() < 100 && !readerEnded.load()) std::this_thread::yield();
    done.store(true);
    reader.join();
    s.Reclaim();
    EXPECT_EQ(s.RetiredCount(), 0u);
}
