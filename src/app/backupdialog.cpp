/*
 * Shows a reminder dialog that asks for a folder to save a configuration backup into. The folder
 * can be typed into a line edit or picked with a directory browser. The Save button accepts the
 * dialog and Cancel rejects it. Save is enabled only while the field holds non-blank text, and
 * after an accepted exec the caller reads the chosen folder through Folder.
 */
#include "app/backupdialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace silotherm {

TfmBackup::TfmBackup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmBackup"));
    setWindowTitle(QStringLiteral("Сохранение конфигурации"));
    auto* text = new QLabel(QStringLiteral("Прошло больще месяца с последнего сохранения конфигурации."), this);
    auto* caption = new QLabel(QStringLiteral("Папка сохранения бэкапа конфигурации"), this);
    edFolder_ = new QLineEdit(this);
    edFolder_->setObjectName(QStringLiteral("edFolder"));
    auto* browse = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString(), this);
    browse->setObjectName(QStringLiteral("btBrowse"));
    // The picker opens at whatever the field holds now. A cancelled picker returns an empty
    // string, so the field keeps its old text.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка сохранения"),
                                                                 edFolder_->text());
        if (!folder.isEmpty()) edFolder_->setText(folder);
    });
    btSave_ = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave_->setObjectName(QStringLiteral("btSave"));
    // Starts disabled and then follows textChanged. That signal also fires when the browse picker
    // sets the text, so a picked folder enables Save as well.
    btSave_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    connect(edFolder_, &QLineEdit::textChanged, this,
            [this](const QString& folder) { btSave_->setEnabled(!folder.trimmed().isEmpty()); });
    connect(btSave_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolder_, 1);
    folderRow->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSave_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(caption);
    layout->addLayout(folderRow);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

// Trimmed with the same rule that enables Save. For example, "  D:/backup " yields "D:/backup",
// and a field of only spaces never gets here through Save.
QString TfmBackup::Folder() const { return edFolder_->text().trimmed(); }

}  // namespace silotherm
