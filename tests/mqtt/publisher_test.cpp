// The publisher against a private mosquitto broker: delivery of retained
// messages, a broker that is down (one red line per outage, after the
// time-out), a broker that comes back, credentials, and a stop in the middle
// of a delivery.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/msgline.h"
#include "mqtt/mqttpublisher.h"
#include "mqttbroker.h"
#include "testutil.h"

using namespace silotherm;
using namespace std::chrono_literals;
using mqtttest::Broker;
using mqtttest::Subscriber;

namespace {

// The publisher's lines, as its thread posts them.
class Lines {
public:
    // The callback captures this, so the Lines object has to outlive every publisher given the
    // sink. The mutex matters because the publisher's thread appends while the test reads.
    TMqttPublisher::LineSink Sink() {
        return [this](const std::string& text, uint32_t colour) {
            std::lock_guard lock(mutex_);
            lines_.push_back({colour, text});
        };
    }
    // Returns a copy taken under the lock, so the test can index it even while further lines could
    // still be appended.
    std::vector<MsgLine> Get() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<MsgLine> lines_;
};

// TimeoutSeconds is the limit the outage tests time against: with 1, WaitIdle must take at least
// 1000 ms before it gives up.
TMqttSettings SettingsFor(int port, int timeoutSeconds) {
    TMqttSettings s;
    s.Enabled = true;
    s.Host = "127.0.0.1";
    s.Port = port;
    s.Site = "test";
    s.TimeoutSeconds = timeoutSeconds;
    return s;
}

// The three topics are distinct, so the subscriber's per-topic map must end with exactly three
// entries. Two of them hold Cyrillic text with a space.
const std::vector<TMqttMessage> kBatch = {
    {"silotherm/test/СК 1/101", "{\"values\":[14.5,null]}"},
    {"silotherm/test/СК 1/102", "{\"values\":[15]}"},
    {"silotherm/test/alarm_level", "0"},
};

class MqttPublisher : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running, so no test needs a broker check of
        // its own.
        if (mqtttest::BrokerProgram().empty()) GTEST_SKIP() << "mosquitto is not installed";
    }
};

}  // namespace

TEST_F(MqttPublisher, DeliversEveryMessageRetained) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Lines lines;
    {
        TMqttPublisher publisher(SettingsFor(broker.Port(), 5), lines.Sink());
        publisher.Publish(kBatch);
        // WaitIdle is true only if the delivery ended within 10 s. The publisher is then destroyed
        // at the brace before anyone subscribes.
        ASSERT_TRUE(publisher.WaitIdle(10s));
    }
    // Subscribed after the delivery: only retained messages reach it.
    Subscriber sub(broker.Port());
    ASSERT_TRUE(sub.WaitForCount(kBatch.size(), 10s));
    const auto got = sub.Messages();
    ASSERT_EQ(got.size(), kBatch.size());
    for (const TMqttMessage& m : kBatch) EXPECT_EQ(got.at(m.Topic), m.Payload) << m.Topic;
    // A successful delivery posts no line at all.
    EXPECT_TRUE(lines.Get().empty());
}

TEST_F(MqttPublisher, BrokerDownIsOneRedLinePerOutageAndItsReturnPublishesAgain) {
    Broker broker;  // not started yet: nobody listens on its port
    Lines lines;
    TMqttPublisher publisher(SettingsFor(broker.Port(), 1), lines.Sink());

    // Both bounds are measured from t0. Publish must hand over at once, while WaitIdle may end
    // only after the 1 s time-out.
    const auto t0 = std::chrono::steady_clock::now();
    publisher.Publish(kBatch);
    EXPECT_LT(testutil::MsSince(t0), 1000) << "Publish waited for the broker";
    ASSERT_TRUE(publisher.WaitIdle(10s));
    EXPECT_GE(testutil::MsSince(t0), 1000) << "gave up before the time-out";
    publisher.Publish(kBatch);  // the next poll, still down: no second line
    ASSERT_TRUE(publisher.WaitIdle(10s));
    auto got = lines.Get();
    // The repeated failure during the same outage added nothing, so there is still one line.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].colour, msgcolour::kRed);
    EXPECT_NE(got[0].text.find("MQTT"), std::string::npos) << got[0].text;
    EXPECT_NE(got[0].text.find("127.0.0.1:" + std::to_string(broker.Port())), std::string::npos) << got[0].text;

    // Start keeps the port the publisher was given. The next delivery therefore reaches the
    // broker, and a blue line marks the return.
    ASSERT_TRUE(broker.Start());
    Subscriber sub(broker.Port());
    publisher.Publish(kBatch);
    ASSERT_TRUE(sub.WaitForCount(kBatch.size(), 10s));
    // Waiting for idle after the messages arrived makes sure the blue line has been posted before
    // the lines are read.
    ASSERT_TRUE(publisher.WaitIdle(10s));
    got = lines.Get();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].colour, msgcolour::kBlue) << got[1].text;

    // A second outage is a line of its own.
    broker.Stop();
    // A new outage after a return counts afresh, so the total becomes three lines.
    publisher.Publish(kBatch);
    ASSERT_TRUE(publisher.WaitIdle(10s));
    got = lines.Get();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].colour, msgcolour::kRed);
}

TEST_F(MqttPublisher, CredentialsFromTheFileAndARefusalThatNeverShowsThePassword) {
    testutil::TempDir brokerFiles;
    const std::string passwords = brokerFiles.file("passwd");
    // Creates the password file with user grain. Output is discarded, and only the exit status is
    // checked.
    const std::string make = "mosquitto_passwd -c -b '" + passwords + "' grain 'Right pass' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Broker withFile({"password_file " + passwords});
    ASSERT_TRUE(withFile.Start());

    struct Case {
        const char* password;
        bool delivered;
    } cases[] = {{"Right pass", true}, {"Wrong pass", false}};
    for (const Case& c : cases) {
        testutil::TempDir dir;
        // The credentials file holds the user on the first line and the password on the second.
        std::ofstream(dir.file("cred")) << "grain\n" << c.password << "\n";
        TMqttSettings s = SettingsFor(withFile.Port(), 3);
        s.CredentialsFile = dir.file("cred");
        Lines lines;
        {
            TMqttPublisher publisher(s, lines.Sink());
            publisher.Publish(kBatch);
            ASSERT_TRUE(publisher.WaitIdle(10s));
        }
        const auto got = lines.Get();
        if (c.delivered) {
            EXPECT_TRUE(got.empty()) << got.front().text;
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NE(got[0].text.find("отказал"), std::string::npos) << got[0].text;
        // The refusal line must never contain the password that was tried.
        EXPECT_EQ(got[0].text.find(c.password), std::string::npos) << got[0].text;
    }
    // The right-password round left retained messages, so a subscriber with the same credentials
    // receives all three.
    Subscriber sub(withFile.Port(), "grain", "Right pass");
    EXPECT_TRUE(sub.WaitForCount(kBatch.size(), 10s));
}

TEST_F(MqttPublisher, DestroyedDuringADeliveryItStopsAtOnceWithoutALine) {
    Broker broker;  // never started
    Lines lines;
    const auto t0 = std::chrono::steady_clock::now();
    {
        // With a 60 s time-out the delivery is still trying when the destructor runs. The checks
        // below require that it returns within 5 s and posts no line.
        TMqttPublisher publisher(SettingsFor(broker.Port(), 60), lines.Sink());
        publisher.Publish(kBatch);
        EXPECT_FALSE(publisher.WaitIdle(300ms));  // still trying
    }
    EXPECT_LT(testutil::MsSince(t0), 5000);
    EXPECT_TRUE(lines.Get().empty());
}
