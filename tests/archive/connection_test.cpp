// Connection strings and table names: what is taken, and what is refused
// with which message, before any connection is made.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlDriver>

#include "archive/archiveerror.h"
#include "archive/connection.h"
#include "archive/tablename.h"

namespace {

using namespace silotherm;

TEST(ArchiveConnection, ReadsBothForms) {
    struct Case {
        const char* text;
        TDbKind kind;
        const char* path;
        const char* user;
        const char* host;
        int port;
        const char* db;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"sqlite:/srv/archive.sqlite", TDbKind::SQLite, "/srv/archive.sqlite", "", "", 0, "", {}},
        {"sqlite:arc/../archive.db", TDbKind::SQLite, "/opt/silo/archive.db", "", "", 0, "", {}},
        {"SQLite:x.db", TDbKind::SQLite, "/opt/silo/x.db", "", "", 0, "", {}},
        {"postgresql://grain@db.example:6543/archive", TDbKind::PostgreSQL, "", "grain", "db.example", 6543, "archive", {}},
        {"postgres://db/archive", TDbKind::PostgreSQL, "", "", "db", 0, "archive", {}},
        {"postgresql://op%40site@[::1]:5433/arch%20ive?sslmode=require&connect_timeout=5", TDbKind::PostgreSQL, "",
         "op@site", "::1", 5433, "arch ive", {"sslmode=require", "connect_timeout=5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TConnectionSpec spec = ParseConnection(c.text, "/opt/silo");
        EXPECT_EQ(spec.Kind, c.kind);
        EXPECT_EQ(spec.Path, c.path);
        EXPECT_EQ(spec.User, c.user);
        EXPECT_EQ(spec.Host, c.host);
        EXPECT_EQ(spec.Port, c.port);
        EXPECT_EQ(spec.DbName, c.db);
        EXPECT_EQ(spec.Options, c.options);
    }
}

// Every refusal must carry its own message and also say what to write instead. That part is
// checked by the presence of "sqlite:", "PGPASSWORD" or "файл".
TEST(ArchiveConnection, RefusesWithWhatToWriteInstead) {
    const std::pair<const char*, const char*> cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Elevator\\archive.mdb;Persist Security Info=False",
         "OLE DB"},
        {"Provider=SQLOLEDB.1;Integrated Security=SSPI;Initial Catalog=Grain;Data Source=SERVER", "OLE DB"},
        {"postgresql://grain:secret@db/archive", "Пароль в строке подключения не хранится"},
        {"postgresql://db/archive?password=secret", "Пароль в строке подключения не хранится"},
        {"postgresql://db:70000/archive", "неверный порт"},
        {"postgresql://db:54x/archive", "неверный порт"},
        {"postgresql://db", "не указана база данных"},
        {"postgresql:///archive", "не указан сервер"},
        {"postgresql://db/archive?sslmode", "параметр без значения"},
        {"postgresql://db/a%2", "шестнадцатеричных"},
        {"sqlite:", "не указан файл"},
        {"", "Не задана строка подключения"},
        {"mysql://db/archive", "Неизвестная строка подключения"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            ParseConnection(text, "/opt/silo");
            ADD_FAILURE() << "taken";
        } catch (const EArchiveError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(message), std::string::npos) << what;
            const bool saysWhatToWrite = what.find("sqlite:") != std::string::npos ||
                                         what.find("PGPASSWORD") != std::string::npos ||
                                         what.find("файл") != std::string::npos;
            EXPECT_TRUE(saysWhatToWrite) << what;
        }
    }
}

// With no connection string set, the archive is a .sqlite file named after the data file in the
// same folder; a string that is set passes through unchanged.
TEST(ArchiveConnection, TheDefaultIsASqliteFileBesideTheDataFile) {
    EXPECT_EQ(EffectiveConnection("", "/srv/silo/baza.dxml"), "sqlite:/srv/silo/baza.sqlite");
    EXPECT_EQ(EffectiveConnection("postgresql://db/a", "/srv/silo/baza.dxml"), "postgresql://db/a");
}

TEST(ArchiveTableName, TakesLettersDigitsUnderscoresAndASchemaAndQuotesThem) {
    struct Connection {
        // A named SQLite connection is opened only so that the driver can quote names.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tablename-test");
        ~Connection() {
            // The handle is released before removeDatabase, because Qt warns about removing a
            // connection that a QSqlDatabase still refers to.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("tablename-test");
        }
    } c;
    const QSqlDatabase& db = c.db;
    // Cyrillic letters count as letters. A schema and a table are each quoted separately.
    const std::pair<const char*, const char*> taken[] = {
        {"archive", "\"archive\""},
        {"Archive_2", "\"Archive_2\""},
        {"_t", "\"_t\""},
        {"Архив", "\"Архив\""},
        {"main.archive", "\"main\".\"archive\""},
    };
    for (const auto& [text, quoted] : taken) {
        SCOPED_TRACE(text);
        const TTableName name = TTableName::Parse(text);
        EXPECT_EQ(name.Text().toStdString(), text);
        EXPECT_EQ(name.Quoted(*db.driver()).toStdString(), quoted);
    }
    // Refused: an empty name, a leading digit, spaces, punctuation, quote marks, more than one
    // dot, an empty part, and comment syntax.
    for (const char* refused : {"", "2archive", "a b", "a;b", "a'b", "a\"b", "a.b.c", ".a", "a.", "a-b", "a/*b*/"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(TTableName::Parse(refused), EArchiveError);
    }
}

}  // namespace
