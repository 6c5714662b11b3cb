// The main window's parts that stand on their own: the wording of message
// lines, the message list's limit, the procedure check and colouring, the
// program file's digest, and the port hand-over between copies.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <filesystem>

#include "app/datasaver.h"
#include "app/messagelist.h"
#include "app/msglinetext.h"
#include "app/porthandover.h"
#include "app/porthandovermessage.h"
#include "app/proceduredialog.h"
#include "app/programinfo.h"
#include "app/userdialog.h"
#include "common/datetime.h"
#include "plant/hardconfig.h"
#include "plant/tit.h"
#include "settings/users.h"
#include "guitest.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// The end of another copy that lives in that copy's thread. Its slots are
// called by name, so that Qt alone carries the call across: what they touch
// was set before the thread started or is touched on that thread only.
class CopyEnd : public QObject {
    Q_OBJECT
public:
    CopyEnd(QString folder, int port) : folder_(std::move(folder)), port_(port) {}
    // Destroyed on the test's thread once the copy's thread has ended; the
    // lock shows ThreadSanitizer that Close came first (QThread::wait does
    // not).
    ~CopyEnd() override { std::lock_guard<std::mutex> lock(mutex_); }
    std::atomic<int> asks{0};

public slots:
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        handover_ = std::make_unique<TPortHandOver>(nullptr, folder_);
        handover_->SetReleaseHandler([this](int asked) {
            ++asks;
            return asked == port_;
        });
    }
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        handover_.reset();
    }

private:
    const QString folder_;
    const int port_;
    std::mutex mutex_;
    std::unique_ptr<TPortHandOver> handover_;  // made and freed on the copy's thread
};

// A copy listening in its own thread, as another program would.
class OtherCopy {
public:
    OtherCopy(const QString& folder, int port) : end_(folder, port) {
        end_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(&end_, "Open", Qt::BlockingQueuedConnection);
    }
    ~OtherCopy() {
        QMetaObject::invokeMethod(&end_, "Close", Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    int Asks() const { return end_.asks; }

private:
    CopyEnd end_;  // destroyed after the thread has ended
    QThread thread_;
};

}  // namespace

class AppPartsTest : public QObject {
    Q_OBJECT
private slots:
    // The data file is written on the saver's thread while the main thread
    // goes on; the end comes back on the main thread, once, with the error
    // or "". Points stored meanwhile are not in the file (the snapshot was
    // taken before) and their storage is not disturbed.
    void DataFileWrittenAwayFromTheMainThread() {
        testutil::TempDir dir;
        THardConfig plant(1, 2, 3);
        TTIT& tit = *plant.UnitAt(0)->SilosAt(1)->SensorAt(2);
        const SeriesSettings series;
        for (int h = 0; h < 2000; ++h) {
            tit.AddArchiveReading(10 + h % 7, 0, true, series);
            tit.StorePoint(EncodeDate(2025, 1, 1) + h / 24.0, series);
        }
        TDataSaver saver;
        std::vector<std::pair<std::string, Qt::HANDLE>> ends;
        auto record = [&ends](const std::string& error) { ends.emplace_back(error, QThread::currentThreadId()); };
        const std::string path = dir.file("baza.dxml");
        saver.Save(SnapshotDataFile(plant), path, record);
        QVERIFY(saver.Busy());
        tit.StorePoint(EncodeDate(2026, 1, 1), series);  // the writer goes on meanwhile
        QTRY_COMPARE(ends.size(), size_t{1});
        QVERIFY(!saver.Busy());
        QCOMPARE(ends[0].first, std::string());
        QCOMPARE(ends[0].second, QThread::currentThreadId());
        THardConfig back(1, 2, 3);
        QCOMPARE(LoadDataFile(back, path, series).points, int64_t{2000});

        // A failed write reports its error; Wait ends a save at once, and
        // its queued end does not come a second time.
        saver.Save(SnapshotDataFile(plant), dir.file("gone/baza.dxml"), record);
        saver.Wait();
        QCOMPARE(ends.size(), size_t{2});
        QVERIFY(ends[1].first.find("gone/baza.dxml") != std::string::npos);
        QTest::qWait(50);
        QCOMPARE(ends.size(), size_t{2});
    }

    void MessageLineWording() {
        const struct {
            const char* in;
            const char* out;
        } cases[] = {
            {"Нет ответа для контроллера с адресом 5", "Нет ответа "},
            {"Не совпала длина при ответе от контроллера с адресом 0", "Не совпала длина при ответе от коммутатора КР-5"},
            {"Не совпала длина при ответе от контроллера с адресом 1", "Не совпала длина при ответе от местного блока Л4-17Н"},
            {"Ошибка CRC от КОНТРОЛЛЕРА С АДРЕСОМ 0 и Контроллера с адресом 1",
             "Ошибка CRC от коммутатора КР-5 и местного блока Л4-17Н"},
            {"Ответ контроллера с адресом 7", "Ответ контроллера с адресом 7"},
            {"", ""},
        };
        for (const auto& c : cases)
            QCOMPARE(RewriteMessageLine(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
        QCOMPARE(StampedMessageLine(EncodeDateTime(2024, 3, 5, 7, 8, 9, 45), "текст"),
                 QStringLiteral("05.03.2024 07:08:09.045 : текст"));
    }

    // Past 1000 lines the list keeps the newest 500; without a limit it keeps all.
    void MessageListLimit() {
        TMessageListModel limited(1000, 500);
        TMessageListModel unlimited(0, 0);
        for (int i = 1; i <= 1000; ++i) {
            limited.Prepend(QString::number(i), Qt::black);
            unlimited.Prepend(QString::number(i), Qt::red);
        }
        QCOMPARE(limited.Count(), 1000);
        limited.Prepend("1001", Qt::blue);
        unlimited.Prepend("1001", Qt::red);
        QCOMPARE(limited.Count(), 500);
        QCOMPARE(limited.TextAt(0), QStringLiteral("1001"));
        QCOMPARE(limited.TextAt(499), QStringLiteral("502"));
        QCOMPARE(limited.data(limited.index(0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(unlimited.Count(), 1001);
    }

    // "Проверить" finds a mistake with its line and column; a good text
    // passes; the cursor goes where the mistake is.
    void CheckingTheProcedure() {
        const ProcedureCheck good = CheckProcedure("begin\r\n Result := (U4 - 2 * U3) / ((U1 - U2) / Ri);\r\nend;");
        QVERIFY2(good.ok, qPrintable(good.message));
        const ProcedureCheck bad = CheckProcedure("begin\r\n Result := (U1 + ;\r\nend;");
        QVERIFY(!bad.ok);
        QVERIFY2(bad.message.startsWith("Ошибка в выражении"), qPrintable(bad.message));
        QCOMPARE(bad.line, 2);
        QVERIFY(bad.column > 1);
        QVERIFY(!CheckProcedure("begin\r\n Result := Undeclared(1);\r\nend;").ok);

        TfmProcedure dialog("begin\r\n Result := (U1 + ;\r\nend;");
        QCOMPARE(dialog.Editor()->toPlainText(), QStringLiteral("begin\n Result := (U1 + ;\nend;"));
        dialog.Check();
        QVERIFY(dialog.CheckLabel()->text().contains(QStringLiteral("Строка 2, позиция %1").arg(bad.column)));
        QCOMPARE(dialog.Editor()->textCursor().blockNumber(), 1);
        QCOMPARE(dialog.Text(), QStringLiteral("begin\r\n Result := (U1 + ;\r\nend;"));
    }

    // A text longer than a procedure may be is not taken: OK leaves the
    // dialog open and says why in red, "Проверить" says the same without
    // compiling it; a text at the bounds is taken.
    void ProcedureBeyondTheBoundsIsNotTaken() {
        QString lines;
        for (int i = 0; i < 1000; ++i) lines += QStringLiteral("{ строка }\n");
        const struct {
            QString text;
            QString problem;  // empty: taken
        } cases[] = {
            {lines + QStringLiteral("x"), QStringLiteral("Процедура расчета температуры длиннее 1000 строк")},
            {QStringLiteral("a\n") + QString(501, QChar(0x0436)),
             QStringLiteral("Строка 2 процедуры расчета температуры длиннее 500 символов")},
            {lines.chopped(1), QString()},
        };
        for (const auto& c : cases) {
            TfmProcedure dialog(QString{});
            dialog.Editor()->setPlainText(c.text);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.findChild<QAbstractButton*>("btOK")->click();
            QCOMPARE(dialog.result() == QDialog::Accepted, c.problem.isEmpty());
            if (c.problem.isEmpty()) continue;
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.CheckLabel()->text(), c.problem);
            QCOMPARE(dialog.CheckLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            dialog.CheckLabel()->clear();
            QVERIFY(!dialog.Check().ok);
            QCOMPARE(dialog.CheckLabel()->text(), c.problem);
        }
    }

    // A name with a control character keeps the user dialog open with a red
    // line that says why; a plain name with matching passwords closes it.
    void UserNameWithControlCharactersIsRefused() {
        const struct {
            QString name;
            bool refused;
        } cases[] = {
            {QStringLiteral("Петров\tadmin"), true},
            {QStringLiteral("Петров\nИванов"), true},
            {QStringLiteral("Петров") + QChar(1), true},
            {QStringLiteral("Петров И. И."), false},
        };
        for (const auto& c : cases) {
            TfmPassWord dialog(QString(), false, TfmPassWord::Purpose::Add);
            dialog.NameField()->setText(c.name);
            dialog.PasswordField()->setText("пароль");
            dialog.RepeatField()->setText("пароль");
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.findChild<QAbstractButton*>("btChange")->click();
            QCOMPARE(dialog.isVisible(), c.refused);
            QCOMPARE(dialog.ProblemLabel()->isVisible(), c.refused);
            if (!c.refused) continue;
            QCOMPARE(dialog.ProblemLabel()->text(), QString::fromUtf8(kUserNameControlMessage));
            if (c.name.contains('\t')) guitest::SaveScreenshot(&dialog, "dialog-user-control-characters");
        }
    }

    // Comments olive and italic (also across lines), numbers navy, strings
    // purple.
    void ProcedureColours() {
        QPlainTextEdit edit;
        new TProcedureHighlighter(edit.document());
        edit.setPlainText("R := 12.5; { a\ncomment } S := 'x''y'; // end");
        const auto colourAt = [&](int block, int pos) {
            const QTextBlock b = edit.document()->findBlockByNumber(block);
            for (const QTextLayout::FormatRange& r : b.layout()->formats())
                if (pos >= r.start && pos < r.start + r.length) return r.format;
            return QTextCharFormat();
        };
        QCOMPARE(colourAt(0, 5).foreground().color(), TProcedureHighlighter::NumberColour());
        QCOMPARE(colourAt(0, 12).foreground().color(), TProcedureHighlighter::CommentColour());
        QVERIFY(colourAt(0, 12).fontItalic());
        QCOMPARE(colourAt(1, 2).foreground().color(), TProcedureHighlighter::CommentColour());
        QCOMPARE(colourAt(1, 16).foreground().color(), TProcedureHighlighter::StringColour());
        QCOMPARE(colourAt(1, 25).foreground().color(), TProcedureHighlighter::CommentColour());
        QVERIFY(colourAt(1, 11).foreground().color() != TProcedureHighlighter::CommentColour());  // "S"
    }

    void ProgramFileDigest() {
        testutil::TempDir dir;
        QFile file(QString::fromStdString(dir.file("abc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        QCOMPARE(FileMd5Hex(file.fileName()), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        QCOMPARE(FileMd5Hex(QString::fromStdString(dir.file("none"))), QString());
    }

    // A copy asks every other copy in the folder: the one on the same port
    // gives it up and says so within the wait; one on another port keeps
    // it; a socket left by a copy that died is cleared away.
    void HandOverBetweenCopies() {
        testutil::TempDir dir;
        const QString folder = QString::fromStdString(dir.file("copies"));
        TPortHandOver asking(nullptr, folder);
        QVERIFY2(asking.Listening(), qPrintable(asking.ListenError()));
        QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        OtherCopy onSeven(folder, 7);
        QCOMPARE(asking.AskOthersToRelease(7), 1);
        QCOMPARE(onSeven.Asks(), 1);
        QCOMPARE(asking.AskOthersToRelease(3), 0);
        QCOMPARE(onSeven.Asks(), 2);

        // What a copy that died leaves (pid 2^22 + 1 is beyond any pid).
        const QString dead = folder + "/port-4194305";
        QVERIFY(QFile(dead).open(QIODevice::WriteOnly));
        QCOMPARE(asking.AskOthersToRelease(7), 1);
        QVERIFY(!QFile::exists(dead));
    }

    // What a peer writes on the socket: a request names a port, blanks and
    // the line end around it allowed; anything else is no request, and a
    // copy answers it with "KEPT".
    void HandOverRequestLines_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("port");  // -1: no request
        QTest::newRow("as written") << QByteArray(HandOverRequest(7).c_str()) << 7;
        QTest::newRow("blanks and CR LF") << QByteArray("  PORT  12 \r\n") << 12;
        QTest::newRow("plus sign") << QByteArray("PORT +3\n") << 3;
        QTest::newRow("no blank") << QByteArray("PORT7\n") << -1;
        QTest::newRow("lower case") << QByteArray("port 7\n") << -1;
        QTest::newRow("no number") << QByteArray("PORT \n") << -1;
        QTest::newRow("trailing word") << QByteArray("PORT 7 please\n") << -1;
        QTest::newRow("two signs") << QByteArray("PORT +-7\n") << -1;
        QTest::newRow("beyond int") << QByteArray("PORT 99999999999\n") << -1;
        QTest::newRow("longer than a request") << QByteArray("PORT 7" + QByteArray(64, ' ') + "\n") << -1;
        QTest::newRow("an answer") << QByteArray("RELEASED\n") << -1;
    }
    void HandOverRequestLines() {
        QFETCH(QByteArray, line);
        QFETCH(int, port);
        const std::optional<int> parsed = ParseHandOverRequest(std::string_view(line.constData(), line.size()));
        QCOMPARE(parsed.value_or(-1), port);
        QVERIFY(ParseHandOverAnswer(HandOverAnswer(true)));
        QVERIFY(!ParseHandOverAnswer(HandOverAnswer(false)));
        QCOMPARE(ParseHandOverAnswer(std::string_view(line.constData(), line.size())), line.trimmed() == "RELEASED");
    }

    // Only this very program may ask: a copy of it under another file name
    // (another executable) is turned away without an answer.
    void ForeignProgramMayNotAsk() {
        testutil::TempDir dir;
        const QString folder = QString::fromStdString(dir.file("copies"));
        OtherCopy onSeven(folder, 7);
        const std::string foreign = dir.file("other-program");
        std::filesystem::copy_file(QCoreApplication::applicationFilePath().toStdString(), foreign);
        QProcess asker;
        asker.start(QString::fromStdString(foreign), {"--ask", folder, "7"});
        QVERIFY(asker.waitForFinished(30000));
        QCOMPARE(asker.exitCode(), 0);  // nobody released
        QCOMPARE(onSeven.Asks(), 0);

        QProcess same;
        same.start(QCoreApplication::applicationFilePath(), {"--ask", folder, "7"});
        QVERIFY(same.waitForFinished(30000));
        QCOMPARE(same.exitCode(), 1);
        QCOMPARE(onSeven.Asks(), 1);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--ask") {
        // Asks the copies in a folder (argv[2]) to release a port (argv[3]);
        // the exit code is how many did.
        TPortHandOver asker(nullptr, QString::fromLocal8Bit(argv[2]));
        return asker.AskOthersToRelease(std::atoi(argv[3]), std::chrono::milliseconds(2000));
    }
    AppPartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "appparts_test.moc"
