/*
 * A dialog that chooses the archive database connection string, a table in that database and the
 * auto-export flag, which Choice returns together. It owns at most one TArchiveDb in db_, which
 * ConnectDb rebuilds from the field's text. ListTables refills the editable table combo from that
 * connection. UpdateCreate enables "Создать новую" only while connected and only when the typed
 * name is not already listed. ConnectDb and ListTables keep the combo's typed text across a
 * refill, so the name the user entered survives reconnecting.
 */
#include "app/selecttabledialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/connectioneditor.h"
#include "archive/archiveerror.h"
#include "archive/connection.h"
#include "views/dialogbuttons.h"

namespace silotherm {

namespace {

// Shown when a connection fails, and when the table field is entered while there is no connection.
const QString kNoConnection = QStringLiteral("Не установлена связь с БД");

// A modal warning; when the detail is non-empty it appears under the main text, for example the
// error message of a failed connection.
void Warn(QWidget* parent, const QString& text, const QString& detail = {}) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Выбор таблицы"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("boxArchive"));
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

}  // namespace

TfmSelectTable::TfmSelectTable(const TArchiveChoice& choice, const std::string& programDir,
                               const std::string& dataFile, QWidget* parent)
    : QDialog(parent), programDir_(programDir), dataFile_(dataFile) {
    setObjectName(QStringLiteral("TfmSelectTable"));
    setWindowTitle(QStringLiteral("Выбор таблицы"));

    connection_ = new QLineEdit(QString::fromStdString(choice.Connection), this);
    connection_->setObjectName(QStringLiteral("edConnection"));
    // The placeholder shows DefaultConnection for the data file, and EditConnection hands it to
    // the editor when the field is empty.
    connection_->setPlaceholderText(QString::fromStdString(DefaultConnection(dataFile)));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btConnection"));
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    connect(browse, &QPushButton::clicked, this, &TfmSelectTable::EditConnection);
    // Leaving the field reconnects only when its text differs from the last attempt, so moving
    // focus through the field unchanged does not reconnect.
    connect(connection_, &QLineEdit::editingFinished, this, [this] {
        if (connection_->text() != triedText_) ConnectDb();
    });
    auto* connectionRow = new QHBoxLayout;
    connectionRow->addWidget(connection_);
    connectionRow->addWidget(browse);

    table_ = new QComboBox(this);
    table_->setObjectName(QStringLiteral("cbTable"));
    table_->setEditable(true);
    // Typed names are never added as items, so findText can tell tables listed from the database
    // apart from new names.
    table_->setInsertPolicy(QComboBox::NoInsert);
    table_->setEditText(QString::fromStdString(choice.Table));
    // Both the combo and its line edit are watched, because focus can land on either of them.
    table_->installEventFilter(this);
    table_->lineEdit()->installEventFilter(this);
    // Every edit of the name re-evaluates whether the create button is enabled.
    connect(table_, &QComboBox::editTextChanged, this, &TfmSelectTable::UpdateCreate);

    create_ = new QPushButton(QStringLiteral("Создать новую"), this);
    create_->setObjectName(QStringLiteral("btCreate"));
    connect(create_, &QPushButton::clicked, this, &TfmSelectTable::CreateTable);
    // Beyond the six columns: the site, so that one table holds several
    // elevators. Off: the table as other software knows it.
    elevator_ = new QCheckBox(QStringLiteral("Новая таблица со столбцом «Элеватор»"), this);
    elevator_->setObjectName(QStringLiteral("chElevator"));
    elevator_->setToolTip(QStringLiteral("Одна таблица для архивов нескольких элеваторов"));
    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(table_, 1);
    tableRow->addWidget(create_);

    autoExport_ = new QCheckBox(QStringLiteral("Выполнять автоматический экспорт при сохранении архива"), this);
    autoExport_->setObjectName(QStringLiteral("chAutoExport"));
    autoExport_->setChecked(choice.AutoExport);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Строка подключения к базе данных"), connectionRow);
    form->addRow(QStringLiteral("Таблица"), tableRow);
    form->addRow(QString(), elevator_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(autoExport_);
    layout->addLayout(MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK")).row);
    setMinimumWidth(640);
    // Sets the button's first state; db_ is still empty here, so the button starts disabled.
    UpdateCreate();
    // Connect once the dialog shows, so that a failure's box has its parent.
    QTimer::singleShot(0, this, [this, table = choice.Table] {
        ConnectDb();
        // ConnectDb has refilled the combo, so the stored table is looked up again. A name the
        // database does not list stays only as the edit text.
        const int index = table_->findText(QString::fromStdString(table));
        if (index >= 0) table_->setCurrentIndex(index);
        table_->setEditText(QString::fromStdString(table));
    });
}

TfmSelectTable::~TfmSelectTable() = default;

TArchiveChoice TfmSelectTable::Choice() const {
    // Both texts are trimmed, so a table name made only of spaces comes back empty.
    return {connection_->text().trimmed().toStdString(), table_->currentText().trimmed().toStdString(),
            autoExport_->isChecked()};
}

void TfmSelectTable::ConnectDb() {
    // The old connection is dropped first, so after a failure db_ stays empty and Connected
    // reports false.
    db_.reset();
    // Recorded before the attempt, so a text that failed is not retried when the field is just
    // left again.
    triedText_ = connection_->text();
    const QString kept = table_->currentText();
    try {
        // The trimmed text is resolved against the data file and parsed against the program
        // directory. An EArchiveError from these steps, or from listing the tables, lands in the
        // catch.
        const std::string text = EffectiveConnection(connection_->text().trimmed().toStdString(), dataFile_);
        db_ = std::make_unique<TArchiveDb>(ParseConnection(text, programDir_), TArchiveDb::Use::Dialog);
        ListTables();
    } catch (const EArchiveError& e) {
        // The list is emptied because it no longer matches any database.
        table_->clear();
        Warn(this, kNoConnection, QString::fromStdString(e.what()));
    }
    // Restores the text the user had typed, which clearing the combo would otherwise lose.
    table_->setEditText(kept);
    UpdateCreate();
}

void TfmSelectTable::ListTables() {
    // Without a connection the method returns after clearing, before the typed text is restored.
    const QString kept = table_->currentText();
    table_->clear();
    if (!db_) return;
    for (const std::string& name : db_->TableNames()) table_->addItem(QString::fromStdString(name));
    table_->setEditText(kept);
}

void TfmSelectTable::UpdateCreate() {
    const QString text = table_->currentText().trimmed();
    // Enabled only with a connection, a non-empty trimmed name and no listed item with exactly
    // that text. For example, typing the name of an existing table disables the button.
    create_->setEnabled(db_ && !text.isEmpty() && table_->findText(text) < 0);
}

void TfmSelectTable::CreateTable() {
    if (!db_) return;
    const QString text = table_->currentText().trimmed();
    try {
        // The name is parsed before anything is created, so a malformed name is reported through
        // the same warning. The elevator box chooses whether the extra column is added.
        db_->CreateTable(TTableName::Parse(text.toStdString()), elevator_->isChecked());
    } catch (const EArchiveError& e) {
        Warn(this, QString::fromStdString(e.what()));
        return;
    }
    // Re-lists the tables so the new one appears and selects it. UpdateCreate then disables the
    // button, because the name is now listed.
    ListTables();
    table_->setCurrentIndex(table_->findText(text));
    UpdateCreate();
}

void TfmSelectTable::EditConnection() {
    // The connection is dropped while the editor is open. ConnectDb runs afterwards whether or not
    // the editor was accepted, so db_ is rebuilt in both cases.
    db_.reset();
    TfmConnectionEditor editor(connection_->text().isEmpty() ? connection_->placeholderText() : connection_->text(),
                               programDir_, this);
    if (editor.exec() == QDialog::Accepted) connection_->setText(editor.Text());
    ConnectDb();
}

bool TfmSelectTable::eventFilter(QObject* watched, QEvent* event) {
    const bool entered = event->type() == QEvent::FocusIn && (watched == table_ || watched == table_->lineEdit());
    // Focus into the combo itself re-lists the tables, so the list shows the database's current
    // state.
    if (entered && db_ && watched == table_) ListTables();
    // The warning is deferred to a later turn of the event loop and checks db_ again first.
    // isVisible keeps it from firing before the dialog is shown.
    if (entered && !db_ && isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (db_) return;
            Warn(this, kNoConnection);
            connection_->setFocus();
        });
    }
    // The event is never consumed, so focus still moves normally.
    return QDialog::eventFilter(watched, event);
}

void TfmSelectTable::accept() {
    const std::string table = Choice().Table;
    // An empty table passes. A non-empty one must parse as a table name, or the dialog stays open
    // and shows the parser's message.
    if (!table.empty()) {
        try {
            TTableName::Parse(table);
        } catch (const EArchiveError& e) {
            Warn(this, QString::fromStdString(e.what()));
            return;
        }
    }
    QDialog::accept();
}

}  // namespace silotherm
