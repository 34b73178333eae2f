#pragma once

#include <QApplication>

#include "kivUtils/Refcounted.h"

class Property;

// The process's Qt application object.
//
// Created once by program entry before any QML engine and deleted after the event
// loop returned (main thread). It keeps exceptions from leaving the event loop,
// drops genuine mouse-button events (the unit is driven by touch), and turns a
// close request into the state-map quit request "/Client/Quit" so that every quit
// goes through the QML quit handling. Its destructor drains the thread pools.
class OrvaneApplication : public QApplication
{
public:
    OrvaneApplication(int& argc, char** argv);
    ~OrvaneApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // "/Client/Quit" of the root state map; held weakly. A close request
    // made before it was set is applied when it is set.
    void setQuitProperty(const kiv::refptr<Property>& property);
    // The unit's screen is touch only: a real mouse's buttons are dropped
    // there. Off the unit the desktop's mouse is the pointer and works.
    void setMouseAllowed(bool allowed) { m_mouseAllowed = allowed; }
    bool mouseAllowed() const { return m_mouseAllowed; }

protected:
    bool event(QEvent* event) override;

private:
    kiv::WeakLink m_quitProperty;
    bool m_closeRequested = false;
    bool m_mouseAllowed = false;
};

// The one-thread pool of the library views; created on first use, drained by the
// application object's destructor.
class QThreadPool;
QThreadPool* serialDatabaseThreadPool();
