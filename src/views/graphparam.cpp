/*
 * Builds the graph settings dialog from AppSettings and writes the operator's choices back with
 * Store. The temperature axis has two limit fields and an "automatic" box, where a minimum and
 * maximum both of 0 mean automatic; Normalise keeps the box and the fields consistent after every
 * click. Each sensor position up to kGraphLinePositions gets a tab with its line width, colour,
 * point toggle and point shape, and Line reads a tab back into a GraphLineStyle.
 */
#include "views/graphparam.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "views/colourbutton.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// Wide enough for any grain temperature and for a limit typed by hand; a
// stored limit beyond it widens the field.
constexpr double kAxisLimit = 1000.0;

// Shape names in button-id order: a radio's id, and so the stored PointStyle, is its index here.
const char* const kPointStyleNames[kPointStyles] = {
    "квадрат", "круг", "треугольник", "перевёрнутый треугольник", "метка", "диагональная метка", "звёздочка"};

// The range always includes the stored value: a stored 1500 gives a range of -1000..1500, so
// setValue does not clamp it.
QDoubleSpinBox* MakeLimit(QWidget* parent, const char* name, double value) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setDecimals(2);
    spin->setRange(std::min(-kAxisLimit, value), std::max(kAxisLimit, value));
    spin->setValue(value);
    return spin;
}

}  // namespace

TfmGraphParam::TfmGraphParam(const AppSettings& settings, int sensorsPerSilos, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmGraphParam"));
    setWindowTitle(QStringLiteral("Параметры графиков"));

    auto* axis = new QGroupBox(QStringLiteral("Шкала температуры"), this);
    chAuto_ = new QCheckBox(QStringLiteral("Автоматическая"), axis);
    chAuto_->setObjectName(QStringLiteral("chAuto"));
    edMin_ = MakeLimit(axis, "edMin", settings.GraphMinT);
    edMax_ = MakeLimit(axis, "edMax", settings.GraphMaxT);
    auto* axisLayout = new QHBoxLayout(axis);
    axisLayout->addWidget(chAuto_);
    axisLayout->addSpacing(12);
    axisLayout->addWidget(new QLabel(QStringLiteral("Минимум"), axis));
    axisLayout->addWidget(edMin_);
    axisLayout->addSpacing(12);
    axisLayout->addWidget(new QLabel(QStringLiteral("Максимум"), axis));
    axisLayout->addWidget(edMax_);
    axisLayout->addStretch(1);
    // A click, not a toggle: the normalisation ticks and unticks the box itself.
    connect(chAuto_, &QCheckBox::clicked, this, &TfmGraphParam::AutomaticClicked);
    // Runs before the tabs are built; it sets the box from the stored limits, so 0/0 shows as
    // automatic with both fields disabled.
    Normalise();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tcLines"));
    // A negative count gives no tabs, and a larger one is capped so that LineStyles is indexed
    // within range.
    const int n = std::clamp(sensorsPerSilos, 0, kGraphLinePositions);
    for (int i = 0; i < n; ++i) {
        const GraphLineStyle& style = settings.LineStyles[static_cast<size_t>(i)];
        auto* page = new QWidget(tabs_);
        LineTab tab{};
        tab.width = new QSpinBox(page);
        tab.width->setObjectName(QStringLiteral("edWidth%1").arg(i + 1));
        tab.width->setRange(0, kMaxLineWidth);
        tab.width->setValue(style.Width);
        tab.colour = new TColourButton(style.Colour, page);
        tab.colour->setObjectName(QStringLiteral("btColor%1").arg(i + 1));
        tab.points = new QCheckBox(QStringLiteral("Точки показывать"), page);
        tab.points->setObjectName(QStringLiteral("chPoints%1").arg(i + 1));
        tab.points->setChecked(style.ShowPoints);
        tab.shapes = new QGroupBox(QStringLiteral("Вид точки"), page);
        tab.shapes->setObjectName(QStringLiteral("rgShape%1").arg(i + 1));
        tab.shape = new QButtonGroup(page);
        auto* shapeGrid = new QGridLayout(tab.shapes);
        for (int k = 0; k < kPointStyles; ++k) {
            auto* radio = new QRadioButton(QString::fromUtf8(kPointStyleNames[k]), tab.shapes);
            tab.shape->addButton(radio, k);
            // Four rows per column: the seven shapes fill column 0 with four and column 1 with
            // three.
            shapeGrid->addWidget(radio, k % 4, k / 4);
        }
        // A stored style out of range selects the nearest end, so one radio is always checked at
        // the start.
        if (QAbstractButton* chosen = tab.shape->button(std::clamp(style.PointStyle, 0, kPointStyles - 1)))
            chosen->setChecked(true);
        tab.shapes->setEnabled(style.ShowPoints);
        connect(tab.points, &QCheckBox::toggled, tab.shapes, &QWidget::setEnabled);

        auto* form = new QFormLayout;
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        form->addRow(QStringLiteral("Толщина линии"), tab.width);
        form->addRow(QStringLiteral("Цвет линии"), tab.colour);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addLayout(form);
        pageLayout->addWidget(tab.points);
        pageLayout->addWidget(tab.shapes);
        pageLayout->addStretch(1);
        tabs_->addTab(page, QStringLiteral("Датчик №%1").arg(i + 1));
        lines_.push_back(tab);
    }

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(axis);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    // Called after the layout is set, so the layout's minimum width counts along with the title.
    FitTitle(this);
}

// Ticking gives 0/0, which Normalise reads as automatic; unticking gives -1/1, a non-zero pair, so
// the box stays unticked and both fields become editable.
void TfmGraphParam::AutomaticClicked(bool on) {
    edMin_->setValue(on ? 0 : -1);
    edMax_->setValue(on ? 0 : 1);
    Normalise();
}

// A minimum above the maximum is lowered to it: min 5 and max 2 become 2 and 2. Automatic holds
// only when both values are exactly 0.
void TfmGraphParam::Normalise() {
    if (edMin_->value() > edMax_->value()) edMin_->setValue(edMax_->value());
    const bool automatic = edMin_->value() == 0 && edMax_->value() == 0;
    chAuto_->setChecked(automatic);
    edMin_->setEnabled(!automatic);
    edMax_->setEnabled(!automatic);
}

bool TfmGraphParam::Automatic() const { return chAuto_->isChecked(); }
double TfmGraphParam::Minimum() const { return edMin_->value(); }
double TfmGraphParam::Maximum() const { return edMax_->value(); }

GraphLineStyle TfmGraphParam::Line(int index) const {
    const LineTab& tab = lines_.at(static_cast<size_t>(index));
    GraphLineStyle style;
    style.Width = tab.width->value();
    style.Colour = tab.colour->Colour();
    style.ShowPoints = tab.points->isChecked();
    // checkedId is -1 when no radio is checked; that case stores shape 0.
    style.PointStyle = std::max(tab.shape->checkedId(), 0);
    return style;
}

// The limits are stored as shown, with 0/0 standing for automatic; each tab's style replaces its
// LineStyles entry, and entries at TabCount or beyond keep their stored values.
void TfmGraphParam::Store(AppSettings& settings) const {
    settings.GraphMinT = Minimum();
    settings.GraphMaxT = Maximum();
    for (int i = 0; i < TabCount(); ++i) settings.LineStyles[static_cast<size_t>(i)] = Line(i);
}

}  // namespace silotherm
