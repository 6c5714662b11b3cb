/*
 * Edits the archive's connection string. A driver combo box switches a two-page stack: page 0
 * holds a SQLite file with a save-file picker, and page 1 holds a PostgreSQL host, port, user and
 * database. The constructor parses the incoming string with ParseConnection and fills the page
 * that matches its kind. A string that throws EArchiveError leaves the defaults, which are the
 * SQLite page and port 5432. Text rebuilds the string only from the page currently selected, so
 * whatever was typed on the other page is dropped.
 */
#include "app/connectioneditor.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "archive/archiveerror.h"
#include "archive/connection.h"
#include "views/dialogbuttons.h"

namespace silotherm {

namespace {

// The default PostgreSQL port. The spin box starts at it, and Text leaves the port out of the URL
// when it equals this value.
constexpr int kPostgresPort = 5432;

// Percent-encodes everything outside the URL unreserved set. For example, a user "op@x" becomes
// "op%40x", so its '@' cannot be read as the user/host separator.
QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

TfmConnectionEditor::TfmConnectionEditor(const QString& text, const std::string& programDir, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfmConnectionEditor"));
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    driver_ = new QComboBox(this);
    driver_->setObjectName(QStringLiteral("cbDriver"));
    driver_->addItems({QStringLiteral("SQLite (файл на этом компьютере)"), QStringLiteral("PostgreSQL (сервер)")});

    auto* sqlitePage = new QWidget(this);
    file_ = new QLineEdit(sqlitePage);
    file_->setObjectName(QStringLiteral("edFile"));
    auto* browse = new QPushButton(QStringLiteral("..."), sqlitePage);
    browse->setObjectName(QStringLiteral("btFile"));
    connect(browse, &QPushButton::clicked, this, [this] {
        // DontConfirmOverwrite lets an existing database file be chosen without an overwrite
        // question, because the dialog only takes the name and writes nothing.
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Файл базы данных"), file_->text(),
                                                          QStringLiteral("SQLite (*.sqlite *.db);;Все файлы (*)"),
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty()) file_->setText(name);
    });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_);
    fileRow->addWidget(browse);
    auto* sqliteForm = new QFormLayout(sqlitePage);
    sqliteForm->addRow(QStringLiteral("Файл"), fileRow);

    auto* pgPage = new QWidget(this);
    host_ = new QLineEdit(pgPage);
    host_->setObjectName(QStringLiteral("edHost"));
    port_ = new QSpinBox(pgPage);
    port_->setObjectName(QStringLiteral("sePort"));
    port_->setRange(1, 65535);
    port_->setValue(kPostgresPort);
    user_ = new QLineEdit(pgPage);
    user_->setObjectName(QStringLiteral("edUser"));
    database_ = new QLineEdit(pgPage);
    database_->setObjectName(QStringLiteral("edDatabase"));
    auto* note = new QLabel(QStringLiteral("Пароль берётся из PGPASSWORD или файла паролей ~/.pgpass"), pgPage);
    note->setWordWrap(true);
    auto* pgForm = new QFormLayout(pgPage);
    pgForm->addRow(QStringLiteral("Сервер"), host_);
    pgForm->addRow(QStringLiteral("Порт"), port_);
    pgForm->addRow(QStringLiteral("Пользователь"), user_);
    pgForm->addRow(QStringLiteral("База данных"), database_);
    pgForm->addRow(note);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(sqlitePage);
    pages_->addWidget(pgPage);
    // Combo indices match the stack's page order: 0 is SQLite and 1 is PostgreSQL, in the order
    // both were added. Text relies on index 0 being SQLite.
    connect(driver_, &QComboBox::currentIndexChanged, pages_, &QStackedWidget::setCurrentIndex);

    try {
        const TConnectionSpec spec = ParseConnection(text.toStdString(), programDir);
        if (spec.Kind == TDbKind::SQLite) {
            file_->setText(QString::fromStdString(spec.Path));
        } else {
            // Changing the index emits currentIndexChanged, and the connection made above turns
            // the stack to the PostgreSQL page. That is why the connection is made before the
            // parse.
            driver_->setCurrentIndex(1);
            host_->setText(QString::fromStdString(spec.Host));
            // A port of 0 in the spec keeps the 5432 already set.
            if (spec.Port != 0) port_->setValue(spec.Port);
            user_->setText(QString::fromStdString(spec.User));
            database_->setText(QString::fromStdString(spec.DbName));
        }
    } catch (const EArchiveError&) {
        // An empty or foreign string: the operator starts from empty fields.
    }

    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Драйвер"), driver_);
    layout->addLayout(top);
    layout->addWidget(pages_);
    layout->addLayout(MakeDialogButtons(this, QStringLiteral("OK"), QStringLiteral("btOK")).row);
    setMinimumWidth(440);
}

QString TfmConnectionEditor::Text() const {
    // The SQLite path is appended as typed, with no encoding or trimming.
    if (driver_->currentIndex() == 0) return QStringLiteral("sqlite:") + file_->text();
    QString text = QStringLiteral("postgresql://");
    if (!user_->text().isEmpty()) text += Encoded(user_->text()) + u'@';
    const QString host = host_->text().trimmed();
    // A host containing ':' is bracketed, the URL form for IPv6 literals, and left unencoded so
    // its colons survive. For example, "::1" becomes "[::1]". Other hosts are percent-encoded.
    text += host.contains(u':') ? u'[' + host + u']' : Encoded(host);
    if (port_->value() != kPostgresPort) text += u':' + QString::number(port_->value());
    return text + u'/' + Encoded(database_->text());
}

}  // namespace silotherm
