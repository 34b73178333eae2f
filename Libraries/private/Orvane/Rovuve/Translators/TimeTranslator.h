#pragma once

// The times the decks show:
// - TimeTranslator (code 12): a clock time of hours, minutes, seconds and
//   hundredths (elapsed and remaining track time), with flashing and valid
//   flags. Fields are not normalised; the texts show them as stored.
// - TimeCodeTranslator (code 18): a musical position of bars, beats and ticks
//   (bar and beat counted from 0, shown from 1).
// - TimeCodeLengthTranslator (code 19): a musical length, shown as stored.
//
// Threads: writers on any thread (requests and States run on the caller's
// thread); readers take snapshots. Ownership: held by the Property through
// kiv::refptr, made only by the translator factory. Never: read past a short
// payload (a State shorter than its layout reads as "no time").

#include "Rovuve/StateMap/Translator.h"

#include "kivUtils/Refcounted.h"

// How controller code reads and sets a time without knowing the class.
class ExternalTimeControllerTranslator : public virtual kiv::Irefcounted
{
public:
    virtual void getTime(int& hours, int& minutes, int& seconds, int& hundredths) = 0;
    virtual void setTime(int hours, int minutes, int seconds, int hundredths) = 0;
    virtual bool flashing() = 0;
    virtual void setFlashing(bool flashing) = 0;
};
#define ExternalTimeControllerTranslator_iid "ExternalTimeControllerTranslator"
Q_DECLARE_INTERFACE(ExternalTimeControllerTranslator, ExternalTimeControllerTranslator_iid)

namespace TimeLayout {
constexpr int kPayloadBytes = 20;
constexpr int kHoursOffset = 0;
constexpr int kMinutesOffset = 4;
constexpr int kSecondsOffset = 8;
constexpr int kHundredthsOffset = 12;
constexpr int kFlashingOffset = 16;
constexpr int kValidOffset = 17;
} // namespace TimeLayout

namespace TimeCodeLayout {
constexpr int kPayloadBytes = 12;
constexpr int kBarOffset = 0;
constexpr int kBeatOffset = 4;
constexpr int kTickOffset = 8;
} // namespace TimeCodeLayout

class TimeTranslator : public Translator, public ExternalTimeControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalTimeControllerTranslator)
    Q_PROPERTY(QString string READ string WRITE ignoreText NOTIFY timeChanged)
    Q_PROPERTY(QString shortString READ shortString WRITE ignoreText NOTIFY timeChanged)
    Q_PROPERTY(QString shortStringOptionalHour READ shortStringOptionalHour NOTIFY timeChanged)
    Q_PROPERTY(QString shortStringOptionalHourNormalized READ shortStringOptionalHourNormalized NOTIFY timeChanged)
    Q_PROPERTY(QString hoursString READ hoursString NOTIFY timeChanged)
    Q_PROPERTY(QString minutesString READ minutesString NOTIFY timeChanged)
    Q_PROPERTY(QString secondsString READ secondsString NOTIFY timeChanged)
    Q_PROPERTY(QString millisecondsString READ millisecondsString NOTIFY timeChanged)
    Q_PROPERTY(bool flashing READ flashing WRITE setFlashing NOTIFY flashingChanged)
    Q_PROPERTY(float seconds READ seconds NOTIFY timeChanged)
    Q_PROPERTY(float hundredth READ hundredth NOTIFY timeChanged)

public:
    static constexpr int32_t kSetTimeRequest = 1041;
    static constexpr int32_t kFlashingRequest = 1042;
    static constexpr int32_t kValidRequest = 1043;

    explicit TimeTranslator(kiv::WeakCounter* owner);

    static bool acceptsState(const State& state);

    void getTime(int& hours, int& minutes, int& seconds, int& hundredths) override;
    void setTime(int hours, int minutes, int seconds, int hundredths) override;
    bool flashing() override;
    void setFlashing(bool flashing) override;
    virtual bool isValid();
    virtual void setValid(bool valid);

    // "[-]HH:MM:SS:hh"; empty while not valid.
    QString string() override;
    QString shortString();
    QString shortStringOptionalHour();
    QString shortStringOptionalHourNormalized();
    QString hoursString();
    QString minutesString();
    QString secondsString();
    QString millisecondsString();
    float seconds();
    float hundredth();

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

    // Texts of a given State (the readers use the current one).
    static QString fullText(const State& state);
    static QString optionalHourText(const State& state);
    static QString normalizedText(const State& state);

signals:
    void flashingChanged();
    void timeChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

private:
    // QML may write the text properties; the written text is not a time.
    void ignoreText(const QString&) {}
    State usableSnapshot(const char* wrongTypeMessage);
    QString storedNumberText(int offset, bool magnitudeOnly);
};

class TimeCodeTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string NOTIFY timeChanged)
    Q_PROPERTY(QString tick READ tickString NOTIFY timeChanged)
    Q_PROPERTY(QString beat READ beatString NOTIFY timeChanged)
    Q_PROPERTY(QString bar READ barString NOTIFY timeChanged)

public:
    struct TimeCode
    {
        int32_t bar = 0;
        int32_t beat = 0;
        int32_t tick = 0;
    };

    explicit TimeCodeTranslator(kiv::WeakCounter* owner);

    // Codes 18 and 19 with at least 12 bytes.
    static bool acceptsState(const State& state);

    virtual void setTimeCode(const TimeCode& timeCode);
    // "bar| beat| tick"; empty for a State that fails acceptsState.
    QString string() override;
    virtual QString beatString();
    virtual QString barString();
    QString tickString();

    void emitStateChanged() override;

signals:
    void flashingChanged();
    void timeChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

protected:
    // A position counts bar and beat from 0 and shows them from 1.
    virtual int32_t shownOffset() const { return 1; }
    static QString tickText(int32_t tick);
};

class TimeCodeLengthTranslator : public TimeCodeTranslator
{
    Q_OBJECT

public:
    explicit TimeCodeLengthTranslator(kiv::WeakCounter* owner);

protected:
    // A length is shown as stored.
    int32_t shownOffset() const override { return 0; }
};
