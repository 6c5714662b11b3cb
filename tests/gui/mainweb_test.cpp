// The window's web view: off unless section "Веб" switches it on; on, it
// serves the board the window shows after a poll, follows a renamed silo at
// once, lists the polls newest first whichever way the window sorts them,
// and lets nobody in without a token.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <thread>

#include "guitest.h"
#include "mainrig.h"
#include "server/apitokens.h"
#include "views/siloboardview.h"

using namespace silotherm;
using namespace guitest;

namespace {

struct WebAnswer {
    int status = 0;
    QJsonObject json;
};

// A GET on the window's port; the event loop runs while it waits, as the
// window's own would.
WebAnswer Get(int port, const QString& path, const std::string& token) {
    QNetworkAccessManager net;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!token.empty()) request.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
    QNetworkReply* reply = net.get(request);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000)) return {};
    WebAnswer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return a;
}

// A loopback port nobody listens on just now.
int FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return -1;
    return probe.serverPort();
}

}  // namespace

class TestMainWeb : public QObject {
    Q_OBJECT
private slots:
    void servesTheWindowsBoard();
    void nothingListensWhenOff();
};

void TestMainWeb::servesTheWindowsBoard() {
    MainRig rig;
    rig.Ini().WriteBool("Веб", "Включен", true);
    rig.Ini().WriteInteger("Веб", "Порт", 0);
    // The window lists its polls oldest first.
    rig.Ini().WriteInteger("Конфигурация", "Сортировка истории", 1);
    web::TokenList tokens = web::TokenList::Load(rig.dir.path());
    const std::string token = tokens.Add("scada");
    tokens.Save(rig.dir.path());
    // Every sensor its own value; one that does not answer has none.
    rig.StartSim(R"(<plant units="2" silos="3" sensors="2" default="14.0" spread="3.0">
                      <sensor unit="1" silo="2" no="1" state="missing"/></plant>)");
    QVERIFY(rig.Start());
    const int port = rig.window->WebPort();
    QVERIFY(port > 0);

    // Before any poll: the loaded (empty) data file's board, no poll yet.
    WebAnswer before = Get(port, QStringLiteral("/api/board"), token);
    QCOMPARE(before.status, 200);

    QVERIFY(rig.PollToEnd());
    // Polls within one second keep one point a sensor: the second is later.
    QTest::qWait(1100);
    QVERIFY(rig.PollToEnd());

    QCOMPARE(Get(port, QStringLiteral("/api/board"), "").status, 401);
    WebAnswer board = Get(port, QStringLiteral("/api/board"), token);
    QCOMPARE(board.status, 200);
    const QJsonArray silos = board.json.value("silos").toArray();
    const std::vector<TSilos*> shown = rig.window->Board()->BoardSilos();
    QCOMPARE(silos.size(), static_cast<qsizetype>(shown.size()));
    int nulls = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const QJsonObject silo = silos[static_cast<qsizetype>(i)].toObject();
        QCOMPARE(silo.value("name").toString().toStdString(), shown[i]->DisplayName());
        const QJsonArray values = silo.value("values").toArray();
        QCOMPARE(values.size(), static_cast<qsizetype>(shown[i]->Sensors().size()));
        for (size_t k = 0; k < shown[i]->Sensors().size(); ++k) {
            const double want = shown[i]->Sensors()[k]->CurrentValue();
            const QJsonValue got = values[static_cast<qsizetype>(k)];
            if (want == -999.0) {
                QVERIFY2(got.isNull(), qPrintable(QStringLiteral("silo %1 sensor %2").arg(i).arg(k)));
                ++nulls;
            } else {
                QVERIFY2(std::abs(got.toDouble() - want) < 0.005,
                         qPrintable(QStringLiteral("silo %1 sensor %2: %3, board %4")
                                        .arg(i).arg(k).arg(got.toDouble()).arg(want)));
                QVERIFY(want > 5 && want < 25);
            }
        }
    }
    QCOMPARE(nulls, 1);

    // Newest first, and the board's poll is the newest.
    WebAnswer polls = Get(port, QStringLiteral("/api/polls"), token);
    QCOMPARE(polls.status, 200);
    const QJsonArray list = polls.json.value("polls").toArray();
    QCOMPARE(list.size(), 2);
    QVERIFY(list[0].toObject().value("id").toInteger() > list[1].toObject().value("id").toInteger());
    QCOMPARE(board.json.value("poll").toString(), list[0].toObject().value("time").toString());

    // A silo renamed on the board is renamed on the web at once.
    shown[0]->SilosName = "Новый 1";
    emit rig.window->BoardView()->layoutChanged();
    WebAnswer renamed = Get(port, QStringLiteral("/api/board"), token);
    QCOMPARE(renamed.json.value("silos").toArray()[0].toObject().value("name").toString(), QStringLiteral("Новый 1"));

    // The close stops serving.
    rig.window->close();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    QVERIFY(!socket.waitForConnected(2000));
}

void TestMainWeb::nothingListensWhenOff() {
    // Section "Веб" with its port but not switched on, and none at all.
    for (const bool section : {true, false}) {
        MainRig rig;
        const int port = FreePort();
        QVERIFY(port > 0);
        if (section) rig.Ini().WriteInteger("Веб", "Порт", port);
        QVERIFY(rig.Start());
        QCOMPARE(rig.window->WebPort(), -1);
        if (section) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            QVERIFY(!socket.waitForConnected(2000));
        }
    }
}

QTEST_MAIN(TestMainWeb)
#include "mainweb_test.moc"
