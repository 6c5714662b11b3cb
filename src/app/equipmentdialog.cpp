/*
 * Builds the equipment dialog with two tabs. The first holds poll timings for silo controllers.
 * The second is a data-collector page for the archive controller's address, clock and archive
 * clearing, plus its numbered parameters. Store copies the spin boxes back into AppSettings and
 * turns the current tab into settings.Controller. On the collector page each watched field carries
 * a parameter code. Focusing a field makes its code current and captions the single read/write
 * buttons. Each button's port exchange runs through RunPortWork on the shared port, inside
 * Guarded, which turns an exception into a red message line. The conversion coefficient is held as
 * a fraction a/b and shown as a decimal K, and KFromFraction and FractionFromK keep the two in
 * step.
 */
#include "app/equipmentdialog.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "app/msgboxes.h"
#include "app/portwork.h"
#include "common/datetime.h"
#include "common/msgline.h"
#include "protocol/coeffraction.h"
#include "protocol/paramcode.h"
#include "protocol/rcontrol.h"
#include "serial/commport.h"
#include "views/dialogbuttons.h"

namespace silotherm {

namespace {

// The upper bound for pauses, timeouts and the archive clear time, which Store narrows to
// uint16_t.
constexpr int kPauseMax = 65535;
// K as a / b reaches 65535; a zero b shows 2147483647.
constexpr double kKMax = 2147483647.0;

QLabel* Label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

// Goes through the decoded parts, so milliseconds are carried over as well.
QDateTime ToQDateTime(TDateTime dt) {
    const DateTimeParts p = DecodeDateTime(dt);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

}  // namespace

TfmControllers::TfmControllers(const AppSettings& settings, TCommPort& port, QWidget* parent)
    : QDialog(parent), port_(port) {
    setObjectName(QStringLiteral("TfmControllers"));
    setWindowTitle(QStringLiteral("Используемое оборудование"));

    pcInDevice_ = new QTabWidget(this);
    pcInDevice_->setObjectName(QStringLiteral("pcInDevice"));
    pcInDevice_->addTab(BuildSiloPage(settings), QStringLiteral("Контроллеры силосов"));
    pcInDevice_->addTab(BuildCollectorPage(settings), QStringLiteral("Контроллер сбора данных"));
    // Controller 1 selects the collector tab. With any other value that tab is hidden and tab 0 is
    // shown, so Store writes back 0 unless the collector tab is current.
    const bool collector = settings.Controller == 1;
    pcInDevice_->setCurrentIndex(collector ? 1 : 0);
    pcInDevice_->setTabVisible(1, collector);

    QHBoxLayout* buttons = MakeDialogButtons(this, QStringLiteral("Сохранить"), QStringLiteral("btSave")).row;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcInDevice_);
    layout->addLayout(buttons);
    // The read/write buttons are created in BuildCollectorPage, so their captions can only be set
    // after both pages exist.
    RefreshParamActions();
}

// The range is set before the value, so an out-of-range stored value is clamped. For example,
// 70000 with a maximum of 65535 shows 65535.
QSpinBox* TfmControllers::Spin(const char* name, int min, int max, int value) {
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(min, max);
    spin->setValue(value);
    spin->setMinimumWidth(80);
    return spin;
}

QWidget* TfmControllers::BuildSiloPage(const AppSettings& settings) {
    const PollTiming& t = settings.Timing;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSilos"));
    auto* grid = new QGridLayout;
    // Each row stores its new spin box through field into the matching member, which Store later
    // reads. The ms flag adds a unit label in column 2.
    const struct {
        const char* caption;
        QSpinBox** field;
        const char* name;
        int min, max, value;
        bool ms;
    } rows[] = {
        {"Число опросов каждого датчика", &edCount_, "edCount", 1, 999, t.PollsPerMeasurement, false},
        {"Количество повторных опросов при отсутствии ответа от модуля", &edRetryCount_, "edRetryCount", 0, 999,
         t.RetriesOnNoAnswer, false},
        {"Пауза между командой включения модуля и командами запроса данных из модуля", &edPauseOn_, "edPauseOn",
         0, kPauseMax, t.PauseModuleOn, true},
        {"Пауза между командой отключения модуля и включения следующего модуля", &edPauseOff_, "edPauseOff", 0,
         kPauseMax, t.PauseModuleOff, true},
        {"Пауза между командами запроса данных из выбранного модуля", &edPauseGetData_, "edPauseGetData", 0,
         kPauseMax, t.PauseBetweenRequests, true},
        {"Максимальное время ожидания ответа на команду \"Выбор модуля\"", &edTOSelect_, "edTOSelect", 0, kPauseMax,
         t.TimeoutSelect, true},
        {"Максимальное время ожидания ответа на команду \"Запрос данных\"", &edTOGetData_, "edTOGetData", 0,
         kPauseMax, t.TimeoutGetData, true},
    };
    int row = 0;
    for (const auto& r : rows) {
        auto* label = Label(r.caption);
        label->setWordWrap(true);
        label->setMinimumWidth(360);
        *r.field = Spin(r.name, r.min, r.max, r.value);
        grid->addWidget(label, row, 0);
        grid->addWidget(*r.field, row, 1);
        if (r.ms) grid->addWidget(Label("мс."), row, 2);
        ++row;
    }
    grid->setColumnStretch(0, 1);
    auto* heading = Label("Данные запрашиваются прямо у контроллеров установленных на силосах");
    heading->setWordWrap(true);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget* TfmControllers::BuildCollectorPage(const AppSettings& settings) {
    const PollTiming& t = settings.Timing;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsCollector"));
    // Each button is parented to the dialog and connected to one slot. setAutoDefault(false) keeps
    // Enter in a spin box from pressing a port command.
    const auto button = [this](const char* text, const char* name, void (TfmControllers::*fn)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        return b;
    };

    // "Адрес контроллера"
    auto* gbAddr = new QGroupBox(QStringLiteral("Адрес контроллера"));
    // Addresses are limited to 0..249, so Address fits in uint8_t.
    edAddr_ = Spin("edAddr", 0, 249, t.ArchiveControllerAddress);
    edAddr_->setToolTip(QStringLiteral("(0..249)"));
    auto* addrLayout = new QGridLayout(gbAddr);
    addrLayout->addWidget(Label("Адрес"), 0, 0);
    addrLayout->addWidget(edAddr_, 0, 1);
    addrLayout->addWidget(Label("(0..249)"), 0, 2);
    addrLayout->addWidget(button("Запрос адреса", "btGetAddr", &TfmControllers::RequestAddress), 1, 0, 1, 2);
    addrLayout->addWidget(button("Установить адрес", "btSetAddr", &TfmControllers::SetAddress), 2, 0, 1, 2);

    // "Время в контроллере"
    auto* gbTime = new QGroupBox(QStringLiteral("Время в контроллере"));
    // Both fields start at the computer's current time until a controller time is read.
    edTime_ = new QTimeEdit(QTime::currentTime(), this);
    edTime_->setObjectName(QStringLiteral("edTime"));
    edTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edDate_ = new QDateEdit(QDate::currentDate(), this);
    edDate_->setObjectName(QStringLiteral("edDate"));
    edDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edDate_->setCalendarPopup(true);
    auto* timeLayout = new QGridLayout(gbTime);
    timeLayout->addWidget(edTime_, 0, 0);
    timeLayout->addWidget(edDate_, 0, 1);
    timeLayout->addWidget(button("Запрос времени", "btGetTime", &TfmControllers::RequestTime), 1, 0, 1, 2);
    timeLayout->addWidget(button("Установить время", "btSetTime", &TfmControllers::SetTime), 2, 0, 1, 2);

    // "Архив измерений"
    auto* gbArchive = new QGroupBox(QStringLiteral("Архив измерений"));
    edClrTO_ = Spin("edClrTO", 0, kPauseMax, t.ArchiveClearTimeout);
    // From 1 to 5 silos per archive request.
    edMaxGet_ = Spin("edMaxGet", 1, 5, t.SilosPerArchiveRequest);
    auto* archiveLayout = new QGridLayout(gbArchive);
    archiveLayout->addWidget(Label("Время выполнения очистки архива"), 0, 0);
    archiveLayout->addWidget(edClrTO_, 0, 1);
    archiveLayout->addWidget(Label("сек."), 0, 2);
    archiveLayout->addWidget(button("Очистить архив", "btClearArchive", &TfmControllers::ClearArchive), 1, 0, 1,
                             3);
    archiveLayout->addWidget(Label("Макс. число силосов в одном запросе"), 2, 0);
    archiveLayout->addWidget(edMaxGet_, 2, 1);

    // "Параметры контроллера"
    auto* gbParams = new QGroupBox(QStringLiteral("Параметры контроллера"));
    auto* gbPort = new QGroupBox(QStringLiteral("Адрес порта"));
    // Parameter 332: the port number and the address. The port number is also passed to
    // ParamRefOfCode on every single read or write.
    ed332_1_ = Spin("ed332_1", 0, 7);
    ed332_2_ = Spin("ed332_2", 0, 255);
    auto* portLayout = new QGridLayout(gbPort);
    portLayout->addWidget(Label("Номер порта"), 0, 0);
    portLayout->addWidget(ed332_1_, 0, 1);
    portLayout->addWidget(Label("Адрес"), 1, 0);
    portLayout->addWidget(ed332_2_, 1, 1);

    auto* gbResistors = new QGroupBox(QStringLiteral("Резисторы"));
    ed300_ = Spin("ed300", 0, 255);
    ed301_ = Spin("ed301", 0, 65535);
    ed302_ = Spin("ed302", 0, 65535);
    ed303_ = Spin("ed303", 0, 65535);
    auto* resLayout = new QGridLayout(gbResistors);
    const struct {
        const char* caption;
        QSpinBox* field;
    } resistors[] = {{"Терморезистор", ed300_}, {"Делитель R1", ed301_}, {"Делитель R2", ed302_},
                     {"Измерительный шунт", ed303_}};
    for (int i = 0; i < 4; ++i) {
        resLayout->addWidget(Label(resistors[i].caption), i, 0);
        resLayout->addWidget(resistors[i].field, i, 1);
        resLayout->addWidget(Label("Ом"), i, 2);
    }

    auto* gbK = new QGroupBox(QStringLiteral("Коэффициент преобразования"));
    // The fraction starts at 1/1, so the KFromFraction call below shows K = 1.
    ed304_1_ = Spin("ed304_1", 0, 65535, 1);
    // A zero b is admitted, so that a controller holding one shows it (K
    // then reads 2147483647) instead of a silent 1.
    ed304_2_ = Spin("ed304_2", 0, 65535, 1);
    edK_ = new QDoubleSpinBox(this);
    edK_->setObjectName(QStringLiteral("edK"));
    edK_->setDecimals(4);
    // The range reaches kKMax so that the value shown for a zero b fits.
    edK_->setRange(0.0, kKMax);
    edK_->setMinimumWidth(130);
    auto* kLayout = new QHBoxLayout(gbK);
    kLayout->addWidget(Label("К="));
    kLayout->addWidget(ed304_1_);
    kLayout->addWidget(Label("/"));
    kLayout->addWidget(ed304_2_);
    kLayout->addWidget(Label("="));
    kLayout->addWidget(edK_, 1);
    // A change to either part of the fraction recomputes K.
    connect(ed304_1_, &QSpinBox::valueChanged, this, &TfmControllers::KFromFraction);
    connect(ed304_2_, &QSpinBox::valueChanged, this, &TfmControllers::KFromFraction);
    KFromFraction();

    auto* gbCorrection = new QGroupBox(QStringLiteral("Коэффициенты коррекции температуры"));
    auto* corrLayout = new QGridLayout(gbCorrection);
    // Channels 1-3 fill rows 0-2 of columns 0-1, and channels 4-6 fill columns 2-3. For example,
    // channel 5 gets row 4 % 3 = 1 and column 4 / 3 * 2 = 2.
    for (int channel = 1; channel <= 6; ++channel) {
        const std::string name = "ed305_" + std::to_string(channel);
        QSpinBox* field = Spin(name.c_str(), -99, 99);
        ed305_.push_back(field);
        const int row = (channel - 1) % 3;
        const int col = (channel - 1) / 3 * 2;
        corrLayout->addWidget(new QLabel(QStringLiteral("Канал №%1").arg(channel)), row, col);
        corrLayout->addWidget(field, row, col + 1);
    }

    // The captions stay empty here; RefreshParamActions writes them with the current parameter's
    // name.
    btRead_ = button("", "btReadParam", &TfmControllers::ReadParam);
    btWrite_ = button("", "btWriteParam", &TfmControllers::WriteParam);
    for (QPushButton* b : {btRead_, btWrite_}) b->setMinimumHeight(48);
    auto* paramButtons = new QGridLayout;
    paramButtons->addWidget(btRead_, 0, 0);
    paramButtons->addWidget(btWrite_, 0, 1);
    paramButtons->addWidget(button("Считать все параметры", "btReadAll", &TfmControllers::ReadAllParams), 1, 0);
    paramButtons->addWidget(button("Записать все параметры", "btWriteAll", &TfmControllers::WriteAllParams), 1, 1);

    auto* paramsLayout = new QGridLayout(gbParams);
    paramsLayout->addWidget(gbPort, 0, 0);
    paramsLayout->addWidget(gbResistors, 0, 1, 2, 1);
    paramsLayout->addWidget(gbK, 2, 0, 1, 2);
    paramsLayout->addWidget(gbCorrection, 3, 0, 1, 2);
    paramsLayout->addLayout(paramButtons, 4, 0, 1, 2);

    // Both port fields share code 332, and both fraction parts share 304. K gets kNoParamCode, so
    // focusing it disables the single read and write buttons. Each correction channel gets 3050 +
    // channel, for example 3053 for channel 3.
    WatchFocus(ed332_1_, 332);
    WatchFocus(ed332_2_, 332);
    WatchFocus(ed300_, 300);
    WatchFocus(ed301_, 301);
    WatchFocus(ed302_, 302);
    WatchFocus(ed303_, 303);
    WatchFocus(ed304_1_, 304);
    WatchFocus(ed304_2_, 304);
    WatchFocus(edK_, kNoParamCode);
    for (int channel = 1; channel <= 6; ++channel) WatchFocus(ed305_[channel - 1], 3050 + channel);

    auto* heading = Label("Архив данных считывается из контроллера сбора данных");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* left = new QVBoxLayout;
    left->addWidget(gbAddr);
    left->addWidget(gbTime);
    left->addWidget(gbArchive);
    left->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(gbParams, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addLayout(columns);
    return page;
}

// Each narrowing cast stays within its field's range, because the spin box ranges keep the values
// inside. For example, the address maximum of 249 fits uint8_t.
void TfmControllers::Store(AppSettings& settings) const {
    PollTiming& t = settings.Timing;
    t.PollsPerMeasurement = edCount_->value();
    t.RetriesOnNoAnswer = edRetryCount_->value();
    t.PauseModuleOn = static_cast<uint16_t>(edPauseOn_->value());
    t.PauseModuleOff = static_cast<uint16_t>(edPauseOff_->value());
    t.PauseBetweenRequests = static_cast<uint16_t>(edPauseGetData_->value());
    t.TimeoutSelect = static_cast<uint16_t>(edTOSelect_->value());
    t.TimeoutGetData = static_cast<uint16_t>(edTOGetData_->value());
    t.ArchiveControllerAddress = static_cast<uint8_t>(edAddr_->value());
    t.ArchiveClearTimeout = static_cast<uint16_t>(edClrTO_->value());
    t.SilosPerArchiveRequest = static_cast<uint8_t>(edMaxGet_->value());
    settings.Controller = pcInDevice_->currentIndex();
}

// ---- the current parameter and the captions of the read and write actions ----

void TfmControllers::WatchFocus(QAbstractSpinBox* field, int code) {
    // eventFilter looks up the focused object in this map to find its code.
    fieldCodes_.insert(field, code);
    field->installEventFilter(this);
}

bool TfmControllers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const auto it = fieldCodes_.find(watched);
        if (it != fieldCodes_.end()) SetParamCode(*it);
        // K's value on entry lets FocusOut tell an edit from passing through the field.
        if (watched == edK_) kOnEntry_ = edK_->value();
    } else if (event->type() == QEvent::FocusOut && watched == edK_ && !settingK_) {
        // The field takes what was typed only after this filter has run.
        edK_->interpretText();
        // Only a K the operator changed looks for its fraction: passing
        // through the field would otherwise replace an exact a / b such as
        // 44084 / 10000 by the first fraction within the tolerance (313 / 71)
        // and write that to the controller.
        if (edK_->value() != kOnEntry_)
            FractionFromK();
        else
            KFromFraction();
    }
    // Events are passed on, so the fields still handle focus themselves.
    return QDialog::eventFilter(watched, event);
}

void TfmControllers::SetParamCode(int code) {
    paramCode_ = code;
    RefreshParamActions();
}

void TfmControllers::RefreshParamActions() {
    const QString name = QString::fromStdString(ParamCodeName(paramCode_));
    // The first letter of "Cчитать" is a Latin C, as the operators know it.
    btRead_->setText(QStringLiteral("Cчитать параметр\n") + name);
    btWrite_->setText(QStringLiteral("Записать параметр\n") + name);
    // A non-parameter code such as kNoParamCode disables both single-parameter buttons.
    const bool any = IsParamCode(paramCode_);
    btRead_->setEnabled(any);
    btWrite_->setEnabled(any);
}

// ---- the coefficient ----

void TfmControllers::KFromFraction() {
    // While settingK_ is up, eventFilter skips its FocusOut handling for K.
    settingK_ = true;
    // For example, 44084 / 10000 shows 4.4084.
    edK_->setValue(CoefFromFraction(static_cast<uint32_t>(ed304_1_->value()), static_cast<uint32_t>(ed304_2_->value())));
    settingK_ = false;
}

void TfmControllers::FractionFromK() {
    // FindCoefFraction gives an a/b within its tolerance of the typed K.
    const CoefFraction f = FindCoefFraction(edK_->value());
    const int a = static_cast<int>(f.numerator);
    const int b = static_cast<int>(f.denominator);
    // When the fraction is unchanged, only K is redrawn from the pair, so it shows the fraction's
    // own value.
    if (a == ed304_1_->value() && b == ed304_2_->value()) {
        KFromFraction();
        return;
    }
    {
        // One K for the pair, not one for a with the old b on the way.
        const QSignalBlocker block(ed304_1_);
        ed304_1_->setValue(a);
    }
    // Setting b emits valueChanged only when b actually changes. The explicit call below covers an
    // unchanged b.
    ed304_2_->setValue(b);
    KFromFraction();
}

// ---- the buttons ----

uint8_t TfmControllers::Address() const { return static_cast<uint8_t>(edAddr_->value()); }

// Returns false on an exception, which lets ReadAllParams and WriteAllParams stop at the first
// failure.
bool TfmControllers::Guarded(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        PostMsgLine(e.what(), msgcolour::kRed);
        return false;
    }
}

void TfmControllers::RequestAddress() {
    Guarded([this] {
        uint8_t address = 0;
        RunPortWork([&] { address = ReadControllerId(port_); });
        // The field is set after RunPortWork has returned, outside the port work.
        edAddr_->setValue(address);
    });
}

void TfmControllers::SetAddress() {
    Guarded([this] {
        const uint8_t wanted = Address();
        uint8_t address = 0;
        RunPortWork([&] {
            address = ReadControllerId(port_);
            // The controller's present address is read first, because SetControllerAddress takes
            // both the old and the wanted address.
            SetControllerAddress(port_, address, wanted);
        });
        edAddr_->setValue(address);
    });
}

void TfmControllers::RequestTime() {
    Guarded([this] {
        TDateTime dt = 0;
        const uint8_t address = Address();
        RunPortWork([&] { dt = ReadControllerTime(port_, address); });
        const QDateTime when = ToQDateTime(dt);
        edDate_->setDate(when.date());
        edTime_->setTime(when.time());
    });
}

void TfmControllers::SetTime() {
    Guarded([this] {
        TDateTime dt = 0;
        // Yes sends the computer's current time; No sends the date and time in the fields.
        if (PlainQuestion(this, QStringLiteral("Установить текущее время компьютера?"))) {
            dt = Now();
        } else {
            const QDate d = edDate_->date();
            const QTime t = edTime_->time();
            dt = EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
        }
        const uint8_t address = Address();
        RunPortWork([&] { SetControllerTime(port_, address, dt); });
    });
}

void TfmControllers::ClearArchive() {
    Guarded([this] {
        const uint8_t address = Address();
        // The command waits at most 65 s; a longer stored wait asks for that.
        const auto seconds = static_cast<uint8_t>(std::min(edClrTO_->value(), 255));
        RunPortWork([&] { ClearControllerArchive(port_, address, seconds); });
    });
}

void TfmControllers::ReadParamCode(int code) {
    // The code and the port number from ed332_1_ together select the parameter number and
    // sub-index.
    const TParamRef ref = ParamRefOfCode(code, static_cast<uint8_t>(ed332_1_->value()));
    const uint8_t address = Address();
    // The same record is passed to ReadControllerParam and then decoded after the port work.
    ByteBuffer record = MakeReadParamRecord(ref.number, ref.subIndex);
    RunPortWork([&] { ReadControllerParam(port_, address, record); });
    const std::vector<long> v = DecodeParamValue(ref.number, record);
    switch (ref.number) {
        case 300: ed300_->setValue(static_cast<int>(v.at(0))); break;
        case 301: ed301_->setValue(static_cast<int>(v.at(0))); break;
        case 302: ed302_->setValue(static_cast<int>(v.at(0))); break;
        case 303: ed303_->setValue(static_cast<int>(v.at(0))); break;
        case 304: {
            // With a blocked, only b's change and the explicit call recompute K, and both use the
            // new pair. A short result makes at() throw, and Guarded reports it.
            const QSignalBlocker block(ed304_1_);
            ed304_1_->setValue(static_cast<int>(v.at(0)));
            ed304_2_->setValue(static_cast<int>(v.at(1)));
            KFromFraction();
            break;
        }
        // The sub-index from 1 to 6 picks the channel field; a value outside that range makes at()
        // throw.
        case 305: ed305_.at(ref.subIndex - 1)->setValue(static_cast<int>(v.at(0))); break;
        // Only the address is filled; the port number stays as set, since it helped choose the
        // parameter.
        case 332: ed332_2_->setValue(static_cast<int>(v.at(0))); break;
        default: break;
    }
}

void TfmControllers::WriteParamCode(int code) {
    const TParamRef ref = ParamRefOfCode(code, static_cast<uint8_t>(ed332_1_->value()));
    std::vector<long> values;
    switch (ref.number) {
        case 300: values = {ed300_->value()}; break;
        case 301: values = {ed301_->value()}; break;
        case 302: values = {ed302_->value()}; break;
        case 303: values = {ed303_->value()}; break;
        // The pair a and b is written, never the decimal K.
        case 304: values = {ed304_1_->value(), ed304_2_->value()}; break;
        case 305: values = {ed305_.at(ref.subIndex - 1)->value()}; break;
        case 332: values = {ed332_2_->value()}; break;
        // Any other number writes nothing.
        default: return;
    }
    const ByteBuffer record = MakeWriteParamRecord(ref.number, ref.subIndex, EncodeParamValue(ref.number, values));
    const uint8_t address = Address();
    RunPortWork([&] { WriteControllerParam(port_, address, record); });
}

void TfmControllers::ReadParam() {
    // Does nothing while the current code is not a parameter, for example when K has focus.
    if (IsParamCode(paramCode_)) Guarded([this] { ReadParamCode(paramCode_); });
}

// The write action takes the read action's code.
void TfmControllers::WriteParam() {
    if (IsParamCode(paramCode_)) Guarded([this] { WriteParamCode(paramCode_); });
}

// A failure stops the sequence at that parameter.
void TfmControllers::ReadAllParams() {
    // Parameters already read before a failure keep their new values.
    for (const int code : kAllParamCodes)
        if (!Guarded([this, code] { ReadParamCode(code); })) return;
}

void TfmControllers::WriteAllParams() {
    for (const int code : kAllParamCodes)
        if (!Guarded([this, code] { WriteParamCode(code); })) return;
}

}  // namespace silotherm
