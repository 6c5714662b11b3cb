/*
 * Builds the set-points dialog as one grid. Each row holds a caption, a field, the words after it
 * and a colour button. The constructor fills every widget from the given SeriesSettings, so the
 * dialog edits its own values and the settings change only when Store reads the widgets back. Rows
 * 0–3 hold the maximum and the three set-points, and rows 4–5 hold the broken-line and
 * short-circuit texts. Rows 6–7 hold the rate control inside a frame that spans both rows. The
 * rate field and its colour button follow the check box, both when the dialog opens and on every
 * toggle.
 */
#include "views/setmaxt.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "views/colourbutton.h"
#include "views/dialogbuttons.h"
#include "views/dialoglook.h"

namespace silotherm {

namespace {

// Whole degrees; a value stored beyond them (an edited file) is kept, so
// that opening and saving the dialog does not change it.
constexpr int kMinDegrees = -99;
constexpr int kMaxDegrees = 999;

// These words follow every degrees field and the rate field.
constexpr char kShownIn[] = "°С  Отобажается цветом";
// The rate control's frame around its rows.
constexpr int kFrameInset = 6;

QSpinBox* MakeDegrees(QWidget* parent, const QString& name, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // The range widens to take in a stored value outside -99..999. For example, a stored 1200
    // gives the range -99..1200, so setValue keeps 1200 instead of clamping it to 999.
    spin->setRange(std::min(kMinDegrees, value), std::max(kMaxDegrees, value));
    spin->setValue(value);
    return spin;
}

TColourButton* MakeColour(QWidget* parent, const QString& name, uint32_t colour) {
    auto* button = new TColourButton(colour, parent);
    button->setObjectName(name);
    return button;
}

// Both texts share this 80-pixel width cap, so a long stored text does not widen column 1 for
// every row.
QLineEdit* MakeText(QWidget* parent, const char* name, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(80);
    return edit;
}

// One row: caption, field, the words after it, the colour button.
void AddRow(QGridLayout* grid, int row, QLabel* caption, QWidget* field, const QString& after,
            TColourButton* colour) {
    grid->addWidget(caption, row, 0);
    grid->addWidget(field, row, 1);
    grid->addWidget(new QLabel(after), row, 2);
    grid->addWidget(colour, row, 3);
}

}  // namespace

TfmSetMaxT::TfmSetMaxT(const SeriesSettings& s, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmSetMaxT"));
    setWindowTitle(QStringLiteral("Параметры уставок"));

    auto* grid = new QGridLayout;
    edMaxT_ = MakeDegrees(this, QStringLiteral("edMaxT"), s.MaxT);
    btMaxT_ = MakeColour(this, QStringLiteral("btColorMaxT"), s.ColorMaxT);
    AddRow(grid, 0, new QLabel(QStringLiteral("Максимально допустимая температура")), edMaxT_, QString::fromUtf8(kShownIn),
           btMaxT_);

    // The three set-points go into arrays so that one loop builds rows 1–3. Object names run
    // edCheckT1..edCheckT3 and btColorCheckT1..btColorCheckT3 from i + 1.
    const int checkT[3] = {s.CheckT1, s.CheckT2, s.CheckT3};
    const uint32_t checkColour[3] = {s.ColorCheckT1, s.ColorCheckT2, s.ColorCheckT3};
    for (int i = 0; i < 3; ++i) {
        edCheckT_[i] = MakeDegrees(this, QStringLiteral("edCheckT%1").arg(i + 1), checkT[i]);
        // The range from MakeDegrees always includes 0, so the unused value can always be entered.
        edCheckT_[i]->setToolTip(QStringLiteral("0 - уставка не используется"));
        btCheckT_[i] = MakeColour(this, QStringLiteral("btColorCheckT%1").arg(i + 1), checkColour[i]);
        AddRow(grid, 1 + i, new QLabel(QStringLiteral("Температурная уставка №%1").arg(i + 1)), edCheckT_[i],
               QString::fromUtf8(kShownIn), btCheckT_[i]);
    }

    edBreak_ = MakeText(this, "edBreak", s.BreakText);
    btBreak_ = MakeColour(this, QStringLiteral("btColorX"), s.ColorX);
    AddRow(grid, 4, new QLabel(QStringLiteral("Состояние \"Обрыв\"  отобажается ")), edBreak_, QStringLiteral("цветом"),
           btBreak_);
    edKz_ = MakeText(this, "edKz", s.KzText);
    btKz_ = MakeColour(this, QStringLiteral("btColorKz"), s.ColorKz);
    AddRow(grid, 5, new QLabel(QStringLiteral("Состояние КЗ  отобажается ")), edKz_, QStringLiteral(" цветом"), btKz_);

    // The rate control: a frame headed by its check box, laid on the same
    // grid so that its field and colour stand under the others. The
    // set-point and its colour wait while the control is off.
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    // The frame covers rows 6–7 and columns 0–4. Column 4 holds no widget and exists only for the
    // frame's right edge, whose width is set further down.
    grid->addWidget(frame, 6, 0, 2, 5);
    chSpeed_ = new QCheckBox(QStringLiteral("Контроллировать скорость изменения температуры"), this);
    chSpeed_->setObjectName(QStringLiteral("chUseCheckSpeed"));
    chSpeed_->setChecked(s.UseCheckSpeed);
    auto* heading = new QHBoxLayout;
    // The inset applies only on the left and top, which keeps the check box inside the frame's
    // corner.
    heading->setContentsMargins(kFrameInset, kFrameInset, 0, 0);
    heading->addWidget(chSpeed_);
    // The heading spans columns 0–3 of row 6 and is laid over the frame, not inside it.
    grid->addLayout(heading, 6, 0, 1, 4);
    edCheckSpeed_ = new QDoubleSpinBox(this);
    edCheckSpeed_->setObjectName(QStringLiteral("edCheckSpeed"));
    edCheckSpeed_->setDecimals(1);
    // Unlike the degree fields, this range is fixed. A stored rate outside 0.5..5.0, such as 7.0,
    // opens as 5.0 and is saved as 5.0.
    edCheckSpeed_->setRange(kMinCheckSpeed, kMaxCheckSpeed);
    edCheckSpeed_->setSingleStep(kCheckSpeedStep);
    edCheckSpeed_->setValue(s.CheckSpeed);
    btSpeed_ = MakeColour(this, QStringLiteral("btColorSpeed"), s.ColorSpeed);
    auto* speedCaption = new QLabel(QStringLiteral("Уставка изменения температуры"));
    // Twice the inset, 12 pixels, sets the caption inside the frame, under the check box.
    speedCaption->setIndent(2 * kFrameInset);
    AddRow(grid, 7, speedCaption, edCheckSpeed_, QString::fromUtf8(kShownIn), btSpeed_);
    // Row 7 gets 12 extra pixels so the frame's lower edge clears the rate field.
    grid->setRowMinimumHeight(7, edCheckSpeed_->sizeHint().height() + 2 * kFrameInset);
    grid->setColumnMinimumWidth(4, kFrameInset);
    const auto speedOn = [this](bool on) {
        edCheckSpeed_->setEnabled(on);
        btSpeed_->setEnabled(on);
    };
    // The first call matches the stored state before any toggle; the connection keeps the two
    // widgets in step afterwards.
    speedOn(s.UseCheckSpeed);
    connect(chSpeed_, &QCheckBox::toggled, this, speedOn);

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The dialog gets a fixed size, taken after every widget and the button row are laid out;
    // adding widgets after this line would not grow it.
    setFixedSize(sizeHint());
    FitTitle(this);
}

// The rate and its colour are written even when the control is off, so a disabled field still
// saves what it shows.
void TfmSetMaxT::Store(SeriesSettings& s) const {
    s.MaxT = edMaxT_->value();
    s.CheckT1 = edCheckT_[0]->value();
    s.CheckT2 = edCheckT_[1]->value();
    s.CheckT3 = edCheckT_[2]->value();
    s.ColorMaxT = btMaxT_->Colour();
    s.ColorCheckT1 = btCheckT_[0]->Colour();
    s.ColorCheckT2 = btCheckT_[1]->Colour();
    s.ColorCheckT3 = btCheckT_[2]->Colour();
    s.BreakText = edBreak_->text().toStdString();
    s.KzText = edKz_->text().toStdString();
    s.ColorX = btBreak_->Colour();
    s.ColorKz = btKz_->Colour();
    s.UseCheckSpeed = chSpeed_->isChecked();
    s.CheckSpeed = edCheckSpeed_->value();
    s.ColorSpeed = btSpeed_->Colour();
}

}  // namespace silotherm
