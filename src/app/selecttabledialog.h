// "Выбор таблицы": the archive database's connection string, the table (listed
// from the database, or a new one made there) and the automatic export.
//
// The dialog's connection lives on the main thread while the dialog is open;
// it waits at most 20 s for a command.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "archive/archivedb.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace silotherm {

struct TArchiveChoice {
    std::string Connection;  // "БД"
    std::string Table;       // "БД таблица"
    bool AutoExport = false; // "БД автоэкспорт"
};

class TfmSelectTable : public QDialog {
    Q_OBJECT
public:
    // dataFile: where the default SQLite file lies when "БД" is empty.
    TfmSelectTable(const TArchiveChoice& choice, const std::string& programDir, const std::string& dataFile,
                   QWidget* parent = nullptr);
    ~TfmSelectTable() override;

    TArchiveChoice Choice() const;
    bool Connected() const { return db_ != nullptr; }

    // Connects with the field's text (the dialog does so on opening, after
    // the editor and when the field is left). A failure shows "Не
    // установлена связь с БД".
    void ConnectDb();
    // "Создать новую".
    void CreateTable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;

private:
    void ListTables();
    void UpdateCreate();
    void EditConnection();

    std::string programDir_;
    std::string dataFile_;
    std::unique_ptr<TArchiveDb> db_;
    QString triedText_;  // the text of the last connection attempt
    QLineEdit* connection_ = nullptr;
    QComboBox* table_ = nullptr;
    QPushButton* create_ = nullptr;
    QCheckBox* elevator_ = nullptr;
    QCheckBox* autoExport_ = nullptr;
};

}  // namespace silotherm
