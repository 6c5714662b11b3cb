// SQLite: one prepared insert, run for each row inside the batch's
// transaction. A refused row fails its own statement only, so the rest of
// the batch goes on.
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "archive/rowwriter.h"
#include "common/msgline.h"

namespace silotherm {

namespace {

// The first Add opens the batch's transaction and Commit ends it. pending_ counts only the inserts
// that succeeded since then, and that count is what Commit returns.
class TSqliteRowWriter : public TRowWriter {
public:
    TSqliteRowWriter(TArchiveDb& db, const TTableName& table, const TTableLayout& layout,
                     const std::string& elevator)
        : db_(db), insert_(db.Db()), elevator_(QString::fromStdString(elevator)), withElevator_(layout.HasElevator()) {
        // Positional parameters. The site is the seventh, present only when the layout has its
        // column. A failed prepare is reported through TArchiveDb::Fail naming the table.
        QString sql = QStringLiteral("INSERT INTO %1 (SilosName, DevAddr, DevNo, TIT, FixTime, Val")
                          .arg(db.Quoted(table));
        if (withElevator_)
            sql += QStringLiteral(", ") + db.Db().driver()->escapeIdentifier(layout.ElevatorColumn, QSqlDriver::FieldName);
        sql += withElevator_ ? QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?)") : QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?)");
        if (!insert_.prepare(sql)) TArchiveDb::Fail("Таблица " + table.Text().toStdString() + " не открыта", insert_.lastError().text());
    }

    ~TSqliteRowWriter() override {
        // A batch still open, for instance when the export failed, is rolled back.
        if (open_) db_.Db().rollback();
    }

    void Add(const TArchiveRow& row) override {
        if (!open_) {
            if (!db_.Db().transaction()) TArchiveDb::Fail("Транзакция не начата", db_.Db().lastError().text());
            open_ = true;
        }
        // The pointer is compared, not the text. Consecutive rows of one silo share the pointer,
        // so the name is converted to QString once per run of such rows.
        if (row.Name != lastName_) {
            lastName_ = row.Name;
            name_ = QString::fromStdString(*row.Name);
        }
        insert_.bindValue(0, name_);
        insert_.bindValue(1, row.DevAddr);
        insert_.bindValue(2, row.DevNo);
        insert_.bindValue(3, row.TIT);
        insert_.bindValue(4, row.FixTime);
        insert_.bindValue(5, row.Val);
        if (withElevator_) insert_.bindValue(6, elevator_);
        // A failed exec costs only its own row: the row is counted as refused, reported in red,
        // and the transaction stays open for the rest.
        if (insert_.exec()) {
            ++pending_;
        } else {
            ++refused_;
            PostMsgLine(RefusedRowLine(row, insert_.lastError().text().toStdString()), msgcolour::kRed);
        }
    }

    int64_t Commit() override {
        if (!open_) return 0;
        // The batch is marked closed and its count taken before the commit. If the commit fails,
        // the explicit rollback undoes it and the destructor does not roll back again.
        open_ = false;
        const int64_t rows = pending_;
        pending_ = 0;
        if (!db_.Db().commit()) {
            const QString text = db_.Db().lastError().text();
            db_.Db().rollback();
            TArchiveDb::Fail("Транзакция не завершена", text);
        }
        return rows;
    }

    int64_t Refused() const override { return refused_; }

private:
    TArchiveDb& db_;
    QSqlQuery insert_;
    QString elevator_;
    bool withElevator_;
    bool open_ = false;
    int64_t pending_ = 0;
    int64_t refused_ = 0;
    const std::string* lastName_ = nullptr;
    QString name_;
};

}  // namespace

std::unique_ptr<TRowWriter> MakeSqliteRowWriter(TArchiveDb& db, const TTableName& table,
                                                const TTableLayout& layout, const std::string& elevator) {
    return std::make_unique<TSqliteRowWriter>(db, table, layout, elevator);
}

}  // namespace silotherm
