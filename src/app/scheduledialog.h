// The schedule dialog "Установка расписания" (TfmTimerParam). Opening it
// stops the schedule thread, so that the list can be edited: automatic polls
// are off while it is open. "Сохранить" stores the section and starts a new
// thread; "Отмена" reads the section again (dropping the edits) and starts a
// new thread; closing it any other way keeps the edited list and starts
// none, so automatic polling stays off until the next "Сохранить", "Отмена"
// or start of the program.
//
// Its last tab is kept in section "TfmTimerParam", key "Tab".
#pragma once

#include <QDialog>
#include <functional>

class QDateEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace silotherm {

class IniFile;
class ScheduleRunner;

class TfmTimerParam : public QDialog {
    Q_OBJECT
public:
    // store writes the section to the settings file (and the window's copy).
    TfmTimerParam(ScheduleRunner& schedule, IniFile& ini, std::function<void()> store, QWidget* parent = nullptr);
    ~TfmTimerParam() override;

    // "Добавить": an entry from the active tab, unless the same one exists.
    void AddEntry();
    // "Сохранить" and "Отмена".
    void Save();
    void Cancel();

    QListWidget* List() const { return lbEntries_; }
    QTabWidget* Tabs() const { return tabs_; }
    QTimeEdit* DailyTime() const { return edDaily_; }
    QSpinBox* Minutes() const { return edMinutes_; }
    QDateEdit* OnceDate() const { return edOnceDate_; }
    QTimeEdit* OnceTime() const { return edOnceTime_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList(int focus);

    ScheduleRunner& schedule_;
    IniFile& ini_;
    std::function<void()> store_;
    QListWidget* lbEntries_;
    QTabWidget* tabs_;
    QTimeEdit* edDaily_;
    QSpinBox* edMinutes_;
    QDateEdit* edOnceDate_;
    QTimeEdit* edOnceTime_;
};

}  // namespace silotherm
