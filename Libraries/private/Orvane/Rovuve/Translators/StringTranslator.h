#pragma once

// Text-valued properties (names, paths, messages, identifiers) and their twin
// for URLs. Payload (code 8, and 27 for URLs): the UTF-8 text without NUL,
// then the byte sendUnchanged (1: writing the same text notifies again), then
// the byte editable. Changes are complete States; requests change nothing.
//
// Threads: writers on any thread (the set path runs on the caller's thread);
// readers take snapshots. Ownership: held by the Property through kiv::refptr,
// made by the factory. Never: read a flag byte that is not there (a payload
// shorter than the two flags reads as the empty, read-only text).

#include "Rovuve/StateMap/Translator.h"

#include <QUrl>

class StringTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(QString translatedString READ translatedString NOTIFY stringChanged)
    Q_PROPERTY(bool isExistingPath READ isExistingPath)
    Q_PROPERTY(bool isExistingFile READ isExistingFile)

public:
    explicit StringTranslator(kiv::WeakCounter* owner);

    // Code 8 with both flag bytes.
    static bool acceptsState(const State& state);
    // Text of a string-layout payload (codes 8 and 27); empty when short.
    static QByteArray textBytesOf(const State& state);

    virtual const char* getValueType();
    virtual QString text();

    QString string() override;
    void setString(const QString& text);
    void setStringFromUtf8(const char* text);
    bool editable();
    void setEditable(bool editable);
    QString translatedString();
    bool isExistingPath();
    bool isExistingFile();

    void emitStateChanged() override;

signals:
    void stringChanged();
    void editableChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};

class UrlTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string NOTIFY urlChanged)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(bool isLocalFile READ isLocalFile)

public:
    explicit UrlTranslator(kiv::WeakCounter* owner);

    // Code 27 with both flag bytes.
    static bool acceptsState(const State& state);

    virtual const char* getValueType();
    virtual QString text();

    QString string() override;
    QUrl url();
    void setUrl(const QUrl& url);
    bool editable();
    void setEditable(bool editable);
    bool isLocalFile();

    void emitStateChanged() override;

signals:
    void urlChanged();
    void editableChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};
