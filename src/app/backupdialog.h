// The backup reminder "Сохранение конфигурации": a folder to copy the
// settings, the layout and the data file into. "Сохранить" is offered once a
// folder is named (an empty field would aim the copy at the root folder,
// where it fails, and the reminder would still count as done).
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace silotherm {

class TfmBackup : public QDialog {
    Q_OBJECT
public:
    explicit TfmBackup(QWidget* parent = nullptr);

    QString Folder() const;
    QLineEdit* FolderField() const { return edFolder_; }
    QPushButton* SaveButton() const { return btSave_; }

private:
    QLineEdit* edFolder_;
    QPushButton* btSave_;
};

}  // namespace silotherm
