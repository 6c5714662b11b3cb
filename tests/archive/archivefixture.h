// The databases the archive tests run against: a SQLite file in a temporary
// folder, and the PostgreSQL server of SILOTHERM_TEST_PG (the private
// cluster test.sh starts; skipped without one unless
// SILOTHERM_TEST_PG_REQUIRED is set). Each test has a table of its own, so
// that test processes running side by side on one server never meet.
#pragma once

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/archivedb.h"
#include "archive/archivejob.h"
#include "common/msgline.h"
#include "plant/hardconfig.h"
#include "plant/seriessettings.h"
#include "plant/tit.h"
#include "testutil.h"

namespace archivetest {

using namespace silotherm;

// An unset variable reads as an empty string, so callers test only empty().
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The red message lines posted while it lives.
class RedLines {
public:
    // Installs the process-wide message receiver and keeps only red lines. The mutex is needed
    // because lines may arrive from an export thread while the test reads them.
    RedLines() {
        SetMsgLineReceiver([this](const MsgLine& line) {
            if (line.colour != msgcolour::kRed) return;
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line.text);
        });
    }
    // Resets the receiver so no callback outlives this object. A second RedLines would replace the
    // first one's receiver.
    ~RedLines() { SetMsgLineReceiver({}); }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    // Mutable so that the const Lines() can still lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Turns the parameter into a readable suffix for the test names.
inline std::string KindName(const testing::TestParamInfo<TDbKind>& info) {
    return info.param == TDbKind::SQLite ? "SQLite" : "PostgreSQL";
}

class DatabaseTest : public testing::TestWithParam<TDbKind> {
protected:
    // PostgreSQL comes from the environment: without it the test fails if the server is required,
    // and is skipped otherwise. SQLite uses a file in the test's own temporary folder.
    void SetUp() override {
        if (GetParam() == TDbKind::PostgreSQL) {
            connection_ = Env("SILOTHERM_TEST_PG");
            if (connection_.empty()) {
                if (!Env("SILOTHERM_TEST_PG_REQUIRED").empty()) FAIL() << "SILOTHERM_TEST_PG is not set";
                GTEST_SKIP() << "no PostgreSQL server (SILOTHERM_TEST_PG)";
            }
        } else {
            connection_ = "sqlite:" + dir_.file("archive.sqlite");
        }
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes that run side by side apart. Every character that is
        // not an ASCII letter or digit, including any Cyrillic byte, becomes '_'.
        std::string name = std::string("t_") + info->name() + "_" + std::to_string(::getpid());
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // Cut to 60 characters to stay under PostgreSQL's 63-byte identifier limit, then
        // lowercased.
        table_ = name.substr(0, 60);
        for (char& c : table_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        db_ = std::make_unique<TArchiveDb>(Spec(), TArchiveDb::Use::Dialog);
        // Drops any table of the same name left behind by an earlier run before the test starts.
        Drop(table_);
    }

    void TearDown() override {
        // db_ is still empty when SetUp skipped or failed before connecting, and then there is
        // nothing to drop.
        if (!db_) return;
        for (const std::string& t : dropAtEnd_) Drop(t);
        Drop(table_);
        db_.reset();
    }

    // A relative SQLite path is resolved against the temporary folder, which stands in as the
    // program directory.
    TConnectionSpec Spec() const { return ParseConnection(connection_, dir_.path()); }

    void Drop(const std::string& table) {
        QSqlQuery q(db_->Db());
        // The result is not checked; a missing table is already covered by IF EXISTS.
        q.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(db_->Quoted(TTableName::Parse(table))));
    }

    void Create(bool withElevator = false) { db_->CreateTable(TTableName::Parse(table_), withElevator); }

    int64_t Count() { return db_->RowCount(TTableName::Parse(table_)); }

    // Runs a statement on the test's own connection; every row's columns as text.
    std::vector<std::vector<QVariant>> Select(const QString& sql) {
        QSqlQuery q(db_->Db());
        // A failing statement is recorded as a test failure, and an empty row list is returned.
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        std::vector<std::vector<QVariant>> rows;
        while (q.next()) {
            std::vector<QVariant> row;
            for (int i = 0; i < q.record().count(); ++i) row.push_back(q.value(i));
            rows.push_back(row);
        }
        return rows;
    }

    QString Table() const { return db_->Quoted(TTableName::Parse(table_)); }

    TArchiveJob Job(const std::vector<TSilos*>& silos) const { return Job(silos, table_); }
    TArchiveJob Job(const std::vector<TSilos*>& silos, const std::string& table) const {
        TArchiveJob job;
        job.Connection = connection_;
        job.ProgramDir = dir_.path();
        job.Table = table;
        job.Silos = ArchiveSilos(silos);
        return job;
    }

    testutil::TempDir dir_;
    std::string connection_;
    std::string table_;
    std::vector<std::string> dropAtEnd_;
    std::unique_ptr<TArchiveDb> db_;
};

// n points one hour apart from 01.03.2025 10:00:00 with values base, base+0.5, ...
inline std::vector<TTITPoint> HourlyPoints(int n, double base, TDateTime from = 45717.0 + 10.0 / 24) {
    std::vector<TTITPoint> points;
    for (int i = 0; i < n; ++i) {
        TTITPoint p;
        p.SetUnixTime(DateTimeToUnix(from) + int64_t{3600} * i);
        p.Value = base + 0.5 * i;
        points.push_back(p);
    }
    return points;
}

inline void Fill(TTIT& sensor, std::vector<TTITPoint> points) {
    SeriesSettings settings;
    // Points are loaded with default series settings.
    sensor.LoadPoints(points, settings);
}

inline std::vector<TTITPoint> PointsOf(const TTIT& sensor) {
    std::vector<TTITPoint> out;
    const auto view = sensor.Points().Read();
    // Copies every point out through a read view of the sensor's series.
    view.CopyOut(0, view.Count(), out);
    return out;
}

}  // namespace archivetest
