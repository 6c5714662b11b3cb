// The MQTT publication without a broker: topic levels, the JSON of a silo,
// the settings section and the credentials file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/errors.h"
#include "mqtt/mqttmessages.h"
#include "mqtt/mqttsettings.h"
#include "mqtt/mqtttopic.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/siloboard.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "testutil.h"

using namespace silotherm;

// Each text must become exactly one topic level. '/', '+', '#', NUL, control characters and '%'
// itself are percent-escaped, and valid multi-byte UTF-8 passes through unchanged. Malformed
// sequences (a stray byte, an overlong form, a surrogate) are escaped byte by byte.
TEST(MqttTopic, EachTextIsOneLevelWithWhatMqttForbidsEscaped) {
    struct Case {
        std::string text, level;
    } cases[] = {
        {"СК 1", "СК 1"},
        {"1/2", "1%2F2"},
        {"a+b#c", "a%2Bb%23c"},
        {std::string("a\0b", 3), "a%00b"},
        {"tab\there\x7f", "tab%09here%7F"},
        {"50%", "50%25"},                  // so that %2F in a name stays readable
        {"\xD0\x9A\xFF\xD0", "К%FF%D0"},   // broken UTF-8 escaped byte by byte
        {"\xC0\xAF", "%C0%AF"},            // an overlong '/'
        {"\xED\xA0\x80", "%ED%A0%80"},     // a surrogate
        {"\xF0\x9F\x8C\xBE", "\xF0\x9F\x8C\xBE"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeTopicLevel(c.text), c.level) << c.text;
    // Every part of a silo topic is escaped on its own, so a '/' in the site name cannot add a
    // level.
    EXPECT_EQ(SiloTopic("Элеватор/Юг", "СК #2", "1+1"), "silotherm/Элеватор%2FЮг/СК %232/1%2B1");
    EXPECT_EQ(AlarmLevelTopic("a/b"), "silotherm/a%2Fb/alarm_level");
}

TEST(MqttJson, TemperaturesAndTexts) {
    // -999, NaN and infinity all give JSON null rather than a number JSON cannot hold.
    EXPECT_EQ(JsonTemperature(-999), "null");
    EXPECT_EQ(JsonTemperature(std::nan("")), "null");
    EXPECT_EQ(JsonTemperature(std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(JsonTemperature(14.5), "14.5");
    EXPECT_EQ(JsonTemperature(-36.25), "-36.25");
    // The shortest text that reads back as the same double is expected, not a rounded one.
    EXPECT_EQ(JsonTemperature(0.1 + 0.2), "0.30000000000000004");  // reads back the same
    EXPECT_EQ(JsonString("Силос \"А\"\\\n\x01"), "\"Силос \\\"А\\\"\\\\\\n\\u0001\"");
}

// The same instant gives +03:00 here and +00:00 in the messages test below, so the offset comes
// from TZ at call time.
TEST(MqttJson, IsoTimeCarriesTheZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "Europe/Moscow", 1);
    ::tzset();
    EXPECT_EQ(IsoLocalTime(1765614000), "2025-12-13T11:20:00+03:00");
    // TZ is process-wide, so the old value is restored or removed and tzset called again, keeping
    // later tests unaffected.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Two buildings; silo 1-1 placed in both, a silo with alarms, a sensor out of
// use.
TEST(MqttMessages, OneMessagePerBoardSiloInBoardOrderThenTheAlarmLevel) {
    THardConfig plant(2, 2, 6);
    SeriesSettings series;
    TSiloBoard board(plant);
    board.CreateBins(2);
    board.BinAt(0)->Caption = "СК 1";
    board.BinAt(0)->Resize(1, 2);
    board.BinAt(0)->PlaceSilo(0, 0, plant.UnitAt(0)->SilosAt(1));
    board.BinAt(0)->PlaceSilo(0, 1, plant.UnitAt(1)->SilosAt(0));
    board.BinAt(1)->Caption = "Склад/2";
    board.BinAt(1)->Resize(1, 2);
    // The same silo on a second building yields no second message: only three silo messages are
    // expected, not four.
    board.BinAt(1)->PlaceSilo(0, 0, plant.UnitAt(0)->SilosAt(1));  // again: once only
    board.BinAt(1)->PlaceSilo(0, 1, plant.UnitAt(1)->SilosAt(1));

    TSilos& hot = *plant.UnitAt(1)->SilosAt(0);
    hot.SilosName = "Силос \"7\"";
    // The six readings produce one alarm entry each for sensors 2 to 5, with 1-based sensor
    // numbers in the JSON. The sixth reading, 20, comes out null because that sensor is marked out
    // of use below.
    const double values[] = {14.5, kNoValue, 40, 75, -40, 20};
    for (int i = 0; i < 6; ++i) hot.SensorAt(i)->AddArchiveReading(values[i], 46000, true, series);
    hot.SensorAt(5)->InUse = false;
    for (const auto& t : plant.UnitAt(0)->SilosAt(1)->Sensors()) t->AddArchiveReading(12.25, 46000, true, series);

    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // TZ is set to UTC only around this call, since the payload's time text depends on it.
    const auto messages = PollMessages("Юг", board, series, 2, 1765614000);
    ::unsetenv("TZ");
    ::tzset();

    ASSERT_EQ(messages.size(), 4u);
    // Order follows the board: building 1 columns 1 and 2, then building 2 column 2, since its
    // column 1 repeats a silo; the alarm-level message comes last.
    EXPECT_EQ(messages[0].Topic, "silotherm/Юг/СК 1/" + plant.UnitAt(0)->SilosAt(1)->DisplayName());
    // Without a name the silo's DisplayName is the level. A double quote is left as is in a topic
    // but escaped in the JSON payload.
    EXPECT_EQ(messages[1].Topic, "silotherm/Юг/СК 1/Силос \"7\"");
    EXPECT_EQ(messages[2].Topic, "silotherm/Юг/Склад%2F2/" + plant.UnitAt(1)->SilosAt(1)->DisplayName());
    EXPECT_EQ(messages[3].Topic, "silotherm/Юг/alarm_level");
    EXPECT_EQ(messages[3].Payload, "2");
    EXPECT_EQ(messages[1].Payload,
              "{\"building\":\"СК 1\",\"silo\":\"Силос \\\"7\\\"\",\"unit\":2,\"suspension\":1,"
              "\"time\":\"2025-12-13T08:20:00+00:00\",\"values\":[14.5,null,40,75,-40,null],"
              "\"alarms\":[{\"kind\":2,\"sensors\":[2]},{\"kind\":3,\"sensors\":[3]},"
              "{\"kind\":8,\"sensors\":[4]},{\"kind\":9,\"sensors\":[5]}]}");
    EXPECT_NE(messages[0].Payload.find("\"values\":[12.25,12.25,12.25,12.25,12.25,12.25],\"alarms\":[]"),
              std::string::npos)
        << messages[0].Payload;
    // A silo never polled: every value null, kind 2 for each sensor.
    EXPECT_NE(messages[2].Payload.find("\"values\":[null,null,null,null,null,null],"
                                       "\"alarms\":[{\"kind\":2,\"sensors\":[1,2,3,4,5,6]}]"),
              std::string::npos)
        << messages[2].Payload;
}

TEST(MqttSettings, OffByDefaultAndEveryKeyRead) {
    AppSettings app;
    app.Site.Elevator = "Элеватор №1";
    // An empty ini gives these defaults, with the site taken from the application settings'
    // elevator name.
    const TMqttSettings none = ReadMqttSettings(IniFile(), app, "/srv/st");
    EXPECT_FALSE(none.Enabled);
    EXPECT_EQ(none.Host, "localhost");
    EXPECT_EQ(none.Port, 1883);
    EXPECT_EQ(none.Site, "Элеватор №1");
    EXPECT_EQ(none.TimeoutSeconds, 10);
    EXPECT_TRUE(none.CredentialsFile.empty());

    IniFile ini;
    ini.Set(kMqttSection, "Включено", "1");
    ini.Set(kMqttSection, "Брокер", "mqtt.example");
    ini.Set(kMqttSection, "TLS", "1");
    ini.Set(kMqttSection, "Файл учётных данных", "mqtt.cred");
    ini.Set(kMqttSection, "Сертификат CA", "/etc/ca.pem");
    ini.Set(kMqttSection, "Площадка", "south");
    // A time-out outside the accepted range falls back to the default of 10 seconds rather than
    // being clamped.
    ini.Set(kMqttSection, "Тайм-аут", "1000");  // out of range: the default
    const TMqttSettings m = ReadMqttSettings(ini, app, "/srv/st");
    EXPECT_TRUE(m.Enabled);
    EXPECT_EQ(m.Host, "mqtt.example");
    EXPECT_EQ(m.Port, 8883);  // TLS's port when none is given
    // A relative credentials file is resolved against the base folder passed in, here "/srv/st".
    EXPECT_EQ(m.CredentialsFile, "/srv/st/mqtt.cred");
    EXPECT_EQ(m.CaFile, "/etc/ca.pem");
    EXPECT_EQ(m.Site, "south");
    EXPECT_EQ(m.TimeoutSeconds, 10);

    EXPECT_EQ(SiteName("", ""), "elevator");
}

TEST(MqttSettings, CredentialsFileGivesUserAndPasswordAndNeverShowsThem) {
    testutil::TempDir dir;
    {
        // CRLF line ends are stripped from user and password alike.
        std::ofstream(dir.file("ok")) << "grain\r\ns3cret\r\n";
        std::ofstream(dir.file("nouser")) << "\nTopSecret\n";
    }
    const TMqttCredentials c = ReadMqttCredentials(dir.file("ok"));
    EXPECT_EQ(c.User, "grain");
    EXPECT_EQ(c.Password, "s3cret");
    // An empty user line and a missing file must both throw, and the message must name the file
    // but never contain the password text.
    for (const std::string name : {"nouser", "missing"}) {
        try {
            ReadMqttCredentials(dir.file(name));
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(dir.file(name)), std::string::npos) << what;
            EXPECT_EQ(what.find("TopSecret"), std::string::npos) << what;
        }
    }
}
