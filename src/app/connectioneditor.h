// The editor of the archive's connection string ("..." beside the field of
// "Выбор таблицы"): the driver and its fields - a SQLite file, or a
// PostgreSQL server, port, user and database - made into the string the
// settings keep. No password field: the settings file is no place for one.
#pragma once

#include <QDialog>
#include <string>

class QComboBox;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

namespace silotherm {

class TfmConnectionEditor : public QDialog {
    Q_OBJECT
public:
    // The fields from `text` (a string that does not read starts empty);
    // relative SQLite paths are shown in programDir.
    TfmConnectionEditor(const QString& text, const std::string& programDir, QWidget* parent = nullptr);

    // "sqlite:PATH" or "postgresql://user@host:port/dbname".
    QString Text() const;

private:
    QComboBox* driver_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* file_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* database_ = nullptr;
};

}  // namespace silotherm
