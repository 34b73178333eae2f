// What decks and controls see of one track's data. Implemented by the
// library-bound track data; the script root only stores counted references
// and hands the raw pointers to QML.
//
// Owner: kiv::refptr holders; the last release goes to the collector thread.
// Created and used on the main thread.
#pragma once

#include "kivUtils/Refcounted.h"

#include <QObject>

class ITrackData : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit ITrackData(QObject* parent = nullptr) : QObject(parent) {}
    ~ITrackData() override = default;
};
