// PostgreSQL: each batch is one COPY ... FROM STDIN in a transaction of its
// own, written through libpq on the connection the Qt driver opened (Qt SQL
// has no way to COPY). When the server refuses a batch (a name longer than
// the column, text that is not UTF-8), the batch is written again row by row,
// each row under a savepoint, so that only the refused rows are left out.
#include <QSqlDriver>
#include <QVariant>
#include <array>
#include <charconv>

#include <libpq-fe.h>

#include "archive/rowwriter.h"
#include "common/msgline.h"

namespace silotherm {

namespace {

// Add hands the buffered COPY text to libpq once it holds at least this many bytes, so a large
// batch goes over in chunks of about 256 KiB; Commit sends whatever is left.
constexpr size_t kSendBytes = 256 * 1024;

// The server's primary message (or libpq's first line): the context and the
// offending COPY line would crowd the 250 characters of a message line.
std::string ErrorText(PGconn* conn, const PGresult* result) {
    // With a result its primary message is used; without one (as from Lost) it is the connection's
    // message. Either way only the first line is kept and trailing blanks are dropped.
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string text = primary ? primary : PQerrorMessage(conn);
    if (const size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Owns one PGresult.
class Result {
public:
    // Clears the result when it goes out of scope, so each early return or throw below still frees
    // it.
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return r_; }
    ExecStatusType status() const { return PQresultStatus(r_); }

private:
    PGresult* r_;
};

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// e.g. 0.1 becomes "0.1".
void AppendNumber(std::string& out, double v) {
    std::array<char, 32> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    (void)ec;
    out.append(buf.data(), end);
}

// 16 characters hold any int, the longest being the 11 of its minimum.
void AppendNumber(std::string& out, int v) {
    std::array<char, 16> buf;
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    (void)ec;
    out.append(buf.data(), end);
}

// COPY's text format: backslash, tab and line ends escaped.
void AppendText(std::string& out, const std::string& text) {
    // A name "A<tab>B" becomes "A\tB", so a tab inside a name is not read as a column separator.
    // All other bytes pass unchanged, so the encoding is checked by the server.
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

class TPgCopyRowWriter : public TRowWriter {
public:
    // Builds the COPY statement and the parameterised INSERT over the same column list, so the
    // row-by-row retry writes the same columns in the same order.
    TPgCopyRowWriter(TArchiveDb& db, const TTableName& table, const TTableLayout& layout, const std::string& elevator)
        : conn_(db.PgConnection()), elevator_(elevator), withElevator_(layout.HasElevator()) {
        // The driver handle gives no libpq connection; its type name goes into the message.
        if (!conn_) throw EArchiveError("Нет соединения libpq под драйвером QPSQL (" + std::string(db.Db().driver()->handle().typeName()) + ")");
        std::string columns = "SilosName, DevAddr, DevNo, TIT, FixTime, Val";
        if (withElevator_)
            columns += ", " + db.Db().driver()->escapeIdentifier(layout.ElevatorColumn, QSqlDriver::FieldName).toStdString();
        const std::string quoted = db.Quoted(table).toStdString();
        copy_ = "COPY " + quoted + " (" + columns + ") FROM STDIN";
        insert_ = "INSERT INTO " + quoted + " (" + columns + ") VALUES ($1, $2, $3, $4, $5, $6" +
                  (withElevator_ ? ", $7)" : ")");
        // Computed once: each row's text ends with this tab and escaped site when the table has
        // the site column.
        elevatorText_ = "\t";
        AppendText(elevatorText_, elevator_);
    }

    // A batch still open (the export failed) is rolled back.
    ~TPgCopyRowWriter() override {
        // With no batch open, or with the connection gone, there is nothing to undo. An open COPY
        // is ended with an error message and its results drained before the ROLLBACK can be sent.
        if (state_ == State::Idle || PQstatus(conn_) != CONNECTION_OK) return;
        if (state_ == State::Copying) {
            PQputCopyEnd(conn_, "export stopped");
            Drain();
        }
        PQclear(PQexec(conn_, "ROLLBACK"));
    }

    void Add(const TArchiveRow& row) override {
        // The first row of a batch opens its transaction and COPY. Every row is also kept in
        // batch_, so that a batch the server refuses can be written again row by row.
        if (state_ == State::Idle) Begin();
        batch_.push_back(row);
        if (state_ != State::Copying) return;
        // The fields go tab-separated in the order of copy_'s column list, with the site, when
        // present, last.
        AppendText(buffer_, *row.Name);
        buffer_ += '\t';
        AppendNumber(buffer_, row.DevAddr);
        buffer_ += '\t';
        AppendNumber(buffer_, row.DevNo);
        buffer_ += '\t';
        AppendNumber(buffer_, row.TIT);
        buffer_ += '\t';
        AppendNumber(buffer_, row.FixTime);
        buffer_ += '\t';
        AppendNumber(buffer_, row.Val);
        if (withElevator_) buffer_ += elevatorText_;
        buffer_ += '\n';
        if (buffer_.size() >= kSendBytes) Send();
    }

    // The rest of the buffer is sent and the COPY ended. Its single result is read, and its error
    // text captured before Drain. A refusal rolls back the whole transaction and hands the batch
    // to RowByRow; otherwise the transaction is committed.
    int64_t Commit() override {
        if (state_ == State::Idle) return 0;
        if (state_ == State::Copying) {
            Send();
            if (PQputCopyEnd(conn_, nullptr) != 1) Lost();
            // Set before reading the result, so that a throw from here on leaves the destructor to
            // send ROLLBACK rather than end a COPY.
            state_ = State::InTransaction;
            Result result(PQgetResult(conn_));
            const bool ok = result.status() == PGRES_COMMAND_OK;
            const std::string error = ok ? std::string() : ErrorText(conn_, result.get());
            Drain();
            if (PQstatus(conn_) != CONNECTION_OK) Lost();
            if (!ok) {
                Exec("ROLLBACK");
                state_ = State::Idle;
                // RowByRow opens its own transaction and returns through Commit, which, in state
                // InTransaction, only commits.
                return RowByRow();
            }
        }
        Finish();
        // For example, 1000 rows in the batch with 3 refused during the retry returns 997.
        const int64_t rows = static_cast<int64_t>(batch_.size()) - refusedInBatch_;
        batch_.clear();
        refusedInBatch_ = 0;
        return rows;
    }

    int64_t Refused() const override { return refused_; }

private:
    enum class State { Idle, InTransaction, Copying };

    // BEGIN, then COPY. If the COPY does not start, the transaction is rolled back and the export
    // fails. Because Add stores the row only after Begin returns, batch_ stays as it was.
    void Begin() {
        Exec("BEGIN");
        Result result(PQexec(conn_, copy_.c_str()));
        if (result.status() != PGRES_COPY_IN) {
            const std::string error = ErrorText(conn_, result.get());
            if (PQstatus(conn_) != CONNECTION_OK) Lost();
            Exec("ROLLBACK");
            state_ = State::Idle;
            throw EArchiveError("Экспорт не начат: " + error);
        }
        state_ = State::Copying;
    }

    void Send() {
        if (buffer_.empty()) return;
        // A return other than 1 is treated as a lost connection.
        if (PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) != 1) Lost();
        buffer_.clear();
    }

    // The rows of the refused batch one by one, each under a savepoint.
    int64_t RowByRow() {
        buffer_.clear();
        Exec("BEGIN");
        state_ = State::InTransaction;
        std::string values[7];
        for (const TArchiveRow& row : batch_) {
            values[0] = *row.Name;
            values[1] = std::to_string(row.DevAddr);
            values[2] = std::to_string(row.DevNo);
            values[3] = std::to_string(row.TIT);
            // AppendNumber appends, so the slot is cleared first. The numbers take the same form
            // they had in the COPY text.
            values[4].clear();
            AppendNumber(values[4], row.FixTime);
            values[5].clear();
            AppendNumber(values[5], row.Val);
            values[6] = elevator_;
            const char* params[7];
            // The pointers stay valid until the next row overwrites values, which is after
            // PQexecParams has used them. Without the site column only the first 6 are passed.
            for (int i = 0; i < 7; ++i) params[i] = values[i].c_str();
            Exec("SAVEPOINT silotherm_row");
            Result result(PQexecParams(conn_, insert_.c_str(), withElevator_ ? 7 : 6, nullptr, params, nullptr,
                                       nullptr, 0));
            if (result.status() == PGRES_COMMAND_OK) {
                Exec("RELEASE SAVEPOINT silotherm_row");
                continue;
            }
            const std::string error = ErrorText(conn_, result.get());
            if (PQstatus(conn_) != CONNECTION_OK) Lost();
            Exec("ROLLBACK TO SAVEPOINT silotherm_row");
            ++refused_;
            ++refusedInBatch_;
            // Each refused row gets its own red line with the server's message.
            PostMsgLine(RefusedRowLine(row, error), msgcolour::kRed);
        }
        return Commit();
    }

    void Finish() {
        // The state goes to Idle before the result is checked, so after a failed COMMIT the
        // destructor sends nothing more.
        Result result(PQexec(conn_, "COMMIT"));
        state_ = State::Idle;
        if (result.status() != PGRES_COMMAND_OK) {
            if (PQstatus(conn_) != CONNECTION_OK) Lost();
            throw EArchiveError("Транзакция не завершена: " + ErrorText(conn_, result.get()));
        }
    }

    // Only statements that return no rows are run here. Any other status throws, as
    // EArchiveConnectionLost when the connection is down and as EArchiveError otherwise.
    void Exec(const char* sql) {
        Result result(PQexec(conn_, sql));
        if (result.status() == PGRES_COMMAND_OK) return;
        if (PQstatus(conn_) != CONNECTION_OK) Lost();
        throw EArchiveError(std::string(sql) + ": " + ErrorText(conn_, result.get()));
    }

    // libpq accepts no new command until every pending result has been read, the last read
    // returning null.
    void Drain() {
        while (PGresult* more = PQgetResult(conn_)) PQclear(more);
    }

    // Idle and emptied, so the destructor makes no further call on the dead connection.
    [[noreturn]] void Lost() {
        const std::string error = ErrorText(conn_, nullptr);
        state_ = State::Idle;
        batch_.clear();
        buffer_.clear();
        throw EArchiveConnectionLost(error);
    }

    PGconn* conn_;
    std::string copy_;
    std::string insert_;
    std::string elevator_;
    std::string elevatorText_;  // tab and the escaped site, after each row
    bool withElevator_;
    State state_ = State::Idle;
    std::string buffer_;
    std::vector<TArchiveRow> batch_;  // for the row-by-row retry
    int64_t refused_ = 0;
    // Refusals of the batch in hand, subtracted in Commit and reset after it; refused_ counts over
    // the whole run.
    int64_t refusedInBatch_ = 0;
};

}  // namespace

// The table is quoted and the site column escaped in the constructor.
std::unique_ptr<TRowWriter> MakePgCopyRowWriter(TArchiveDb& db, const TTableName& table,
                                                const TTableLayout& layout, const std::string& elevator) {
    return std::make_unique<TPgCopyRowWriter>(db, table, layout, elevator);
}

}  // namespace silotherm
