#pragma once

// Colour properties: pad and hot-cue colours, track and list colours, LED
// colours. Payload (code 16): alpha, red, green, blue, one byte each. The text
// form is "#AARRGGBB" (Qt's own order for eight digits), written in lower case.
//
// Threads: setters on any thread (the request runs on the caller's thread);
// readers take snapshots. Ownership: held by its Property through kiv::refptr,
// made only by the translator factory. Never: read past a short payload.

#include "Rovuve/StateMap/Translator.h"

#include <QColor>

class ColorTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY valueChanged)

public:
    static constexpr int kPayloadBytes = 4;

    explicit ColorTranslator(kiv::WeakCounter* owner);

    // A State this class can read: code 16 with at least four bytes.
    static bool acceptsState(const State& state);

    // Invalid QColor for a State that fails acceptsState.
    QColor color();
    // Empty for a State that fails acceptsState.
    QString string() override;
    void setColor(const QColor& color);
    void setString(const QString& text);

    // "#AARRGGBB" when the whole text is that form; otherwise Qt's colour-name
    // parser (three, six, nine or twelve digits after "#", SVG names).
    static QColor parse(const QString& text);
    static QString textOf(const State& state);

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void valueChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};
