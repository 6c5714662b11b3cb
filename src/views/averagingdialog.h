// "Период усреднения": the averaging period in minutes, 0..65535 as the
// operator may type it. On OK the period is applied; a period the series
// cannot use (a day or more) leaves the dialog open with the reason under the
// field, and nothing changes.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QSpinBox;

namespace silotherm {

class THardConfig;
struct SeriesSettings;

class TAveragingPeriodDialog : public QDialog {
    Q_OBJECT
public:
    // `apply` runs on OK with the chosen minutes; what it throws is shown.
    TAveragingPeriodDialog(int minutes, std::function<void(int)> apply, QWidget* parent = nullptr);

    int Minutes() const;
    void SetMinutes(int minutes);
    QSpinBox* Field() const { return field_; }
    QString ErrorText() const;

    void accept() override;

private:
    std::function<void(int)> apply_;
    QSpinBox* field_;
    QLabel* error_;
};

// Shows the dialog for the plant's averaging period; true when a new period
// was applied (every sensor's averaged series rebuilt).
bool EditAveragingPeriod(QWidget* parent, THardConfig& plant, SeriesSettings& settings);

}  // namespace silotherm
