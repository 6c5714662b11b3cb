// The detail view: rows highest sensor first, the texts and the state-colour
// fill of the values, columns that only grow, the caption and the menu.
#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QtTest>

#include "guitest.h"
#include "plant/silobin.h"
#include "settings/appsettings.h"
#include "views/detailview.h"
#include "views/qtcolor.h"
#include "viewsfixture.h"

using namespace silotherm;
using namespace viewsfixture;

class DetailViewTest : public QObject {
    Q_OBJECT
private:
    // Leaves the sensor with exactly one archive reading, `v` at the fixed moment At(6, 1, 9) with
    // its third argument true. ClearReadings comes first so that each case starts from one known
    // value instead of adding to earlier readings.
    static void Show(TTIT& t, double v, const SeriesSettings& s) {
        t.ClearReadings();
        t.AddArchiveReading(v, At(6, 1, 9), true, s);
    }

private slots:
    // One silo of six sensors, each put into a different state, so that each row of the model
    // shows one kind of text and one state fill. A board holding the silo supplies the building
    // caption for the title.
    void RowsTextsAndColours() {
        SeriesSettings s;
        THardConfig plant(1, 2, 6);
        SetUp(plant);
        auto board = BoardWithAllSilos(plant, 1, 2);
        TSilos* silo = plant.UnitAt(0)->SilosAt(1);
        silo->SilosName = "Силос А";
        TTIT& normal = *silo->SensorAt(0);
        TTIT& notSetUp = *silo->SensorAt(1);
        TTIT& outOfUse = *silo->SensorAt(2);
        TTIT& broken = *silo->SensorAt(3);
        TTIT& stale = *silo->SensorAt(4);
        TTIT& none = *silo->SensorAt(5);
        Show(normal, 21.34, s);
        // Off = 0 is the state the rows table expects to show "Нет" on the not-set-up fill, even
        // though a reading of 22 is present.
        notSetUp.Off = 0;
        Show(notSetUp, 22, s);
        // This sensor gets no reading and is taken out of use, so its row expects an empty text on
        // the not-in-use fill.
        outOfUse.InUse = false;
        Show(broken, 75, s);
        Show(stale, 18, s);
        // Set after Show so the flag is in place when the view reads the sensor. The value still
        // shows as " 18,0", but on the stale fill.
        stale.Stale = true;
        none.ClearReadings();

        TDetailView view(s);
        // The row count comes from RebuildDetailRows, not from the silo, so it is set to the
        // silo's six sensors before ShowSilo fills the rows.
        view.RebuildDetailRows(6);
        view.ShowSilo(board->BinAt(0), silo);
        // Building caption, the word "силос", then the silo's own name.
        QCOMPARE(view.title(), QStringLiteral("Силкорпус 1 силос Силос А"));
        const TDetailModel& m = *view.Model();
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Название"));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Значение"));

        // The highest sensor comes first, so sensor index i lands in row 5 - i: "ТД 1" in row 5,
        // "ТД 6" in row 0. Values are five characters wide with a decimal comma and one decimal,
        // so 21.34 shows as " 21,3".
        const struct {
            int row;
            const char* name;
            const char* value;
            uint32_t fill;
        } rows[] = {
            {5, "ТД 1", " 21,3", statecolour::kNormal},
            {4, "ТД 2", "Нет", statecolour::kNotSetUp},
            {3, "ТД 3", "", statecolour::kNotInUse},
            {2, "ТД 4", "X", s.ColorX},
            {1, "ТД 5", " 18,0", statecolour::kStale},
            {0, "ТД 6", "", statecolour::kNoValue},
        };
        QCOMPARE(m.rowCount(), 6);
        for (const auto& r : rows) {
            QCOMPARE(m.data(m.index(r.row, 0)).toString(), QString::fromUtf8(r.name));
            QCOMPARE(m.data(m.index(r.row, 1)).toString(), QString::fromUtf8(r.value));
            QCOMPARE(m.data(m.index(r.row, 1), Qt::BackgroundRole).value<QColor>(), ToQColor(r.fill));
            QVERIFY(!m.data(m.index(r.row, 0), Qt::BackgroundRole).isValid());  // the window colour
        }
        // Readable text on the black of a stale value.
        QCOMPARE(m.data(m.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));

        // Row height, font, and a table tall enough for every row.
        QTableView* t = view.Table();
        // 30-pixel rows in a bold 16-pixel font. The table height is six rows plus the header's
        // size hint plus 4, so every row fits without a scroll bar.
        QCOMPARE(t->rowHeight(0), 30);
        QCOMPARE(t->font().pixelSize(), 16);
        QVERIFY(t->font().bold());
        QCOMPARE(t->height(), 6 * 30 + t->horizontalHeader()->sizeHint().height() + 4);
        QCOMPARE(t->selectionMode(), QAbstractItemView::NoSelection);

        view.resize(260, 330);
        guitest::SaveScreenshot(&view, "detail-view");

        // An empty cell of the board: "ТД" rows without values, the
        // building's caption alone.
        view.ShowSilo(board->BinAt(0), nullptr);
        QCOMPARE(view.title(), QStringLiteral("Силкорпус 1"));
        QCOMPARE(m.data(m.index(0, 0)).toString(), QStringLiteral("ТД"));
        QCOMPARE(m.data(m.index(0, 1)).toString(), QString());
        QVERIFY(!m.data(m.index(0, 1), Qt::BackgroundRole).isValid());

        // The plant rebuilt with other counts: empty rows, a new height.
        view.ShowSilo(board->BinAt(0), silo);
        // Rebuilding after ShowSilo drops the shown silo: the model has three empty rows and
        // SensorAt(0) is null. The height is worked out again as 3 * 30 + header + 4.
        view.RebuildDetailRows(3);
        QCOMPARE(m.rowCount(), 3);
        QVERIFY(m.SensorAt(0) == nullptr);
        QCOMPARE(t->height(), 3 * 30 + t->horizontalHeader()->sizeHint().height() + 4);
    }

    // A one-silo plant with two sensors. The value column is sized from the widest text shown plus
    // a 20-pixel margin, and it keeps its width when the text gets shorter again.
    void ColumnsOnlyGrow() {
        SeriesSettings s;
        THardConfig plant(1, 1, 2);
        SetUp(plant);
        auto board = BoardWithAllSilos(plant, 1, 1);
        TSilos* silo = plant.UnitAt(0)->SilosAt(0);
        TDetailView view(s);
        view.RebuildDetailRows(2);
        view.ShowSilo(board->BinAt(0), silo);
        const int value = view.Table()->columnWidth(1);
        QVERIFY(value >= 100);
        const QFontMetrics fm(view.Table()->font());
        // The name column fits the longest name, "ТД 2", plus the same 20-pixel margin.
        QVERIFY(view.Table()->columnWidth(0) >= fm.horizontalAdvance(QStringLiteral("ТД 2")) + 20);

        // The test expects a reading of -50 to show the short-circuit text. A long KzText
        // therefore forces the value column to exactly its advance plus 20.
        s.KzText = "Короткое замыкание в линии";
        Show(*silo->SensorAt(0), -50, s);
        view.Refresh();
        const int wide = view.Table()->columnWidth(1);
        QCOMPARE(wide, fm.horizontalAdvance(QString::fromStdString(s.KzText)) + 20);
        Show(*silo->SensorAt(0), 20, s);
        view.Refresh();
        // A reading of 20 gives a short text, but the width stays at `wide`.
        QCOMPARE(view.Table()->columnWidth(1), wide);  // never narrower again
    }

    // ActionsContextMenu makes a right click show the table's own action list. The test checks its
    // order: sensor parameters, a separator, thresholds and colours, then display. The first and
    // last entries must be the very objects the view hands out through its accessors.
    void ContextMenu() {
        SeriesSettings s;
        TDetailView view(s);
        const QList<QAction*> actions = view.Table()->actions();
        QCOMPARE(view.Table()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0], view.SensorParamsAction());
        QCOMPARE(actions[0]->text(), QStringLiteral("Параметры термодатчиков..."));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("Уставки и цвета..."));
        QCOMPARE(actions[3]->text(), QStringLiteral("Отображение температур..."));
        QCOMPARE(actions[3], view.DisplayAction());
    }
};

QTEST_MAIN(DetailViewTest)
#include "detailview_test.moc"
