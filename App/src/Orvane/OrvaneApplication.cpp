#include "Orvane/OrvaneApplication.h"

#include "Rovuve/Loading/LibraryRunners.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/Translators/TwoStateTranslator.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/exception.hpp>

#include <QMouseEvent>
#include <QThreadPool>

#include <exception>

namespace
{
QThreadPool* gSerialPool = nullptr;

bool isGenuineMouseButtonEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<const QMouseEvent*>(event)->source() == Qt::MouseEventNotSynthesized;
    default:
        return false;
    }
}
} // namespace

QThreadPool* serialDatabaseThreadPool()
{
    // One serial thread for every library write, the track data's included.
    if (!gSerialPool)
        gSerialPool = &libraryrunners::serialDatabaseThreadPool();
    return gSerialPool;
}

OrvaneApplication::OrvaneApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

OrvaneApplication::~OrvaneApplication()
{
    QThreadPool::globalInstance()->clear();
    QThreadPool::globalInstance()->waitForDone();
    if (gSerialPool) {
        gSerialPool->clear();
        gSerialPool->waitForDone();
    }
    m_quitProperty.reset();
}

void OrvaneApplication::setQuitProperty(const kiv::refptr<Property>& property)
{
    m_quitProperty = kiv::WeakLink(property);
    // A close request that came while the application was still coming up
    // (its steps let events through) quits now that the request exists.
    if (m_closeRequested && property) {
        if (const auto translator = property->getTranslator<TwoStateTranslator>())
            translator->sendTrue();
    }
}

bool OrvaneApplication::notify(QObject* receiver, QEvent* event)
{
    if (!m_mouseAllowed && isGenuineMouseButtonEvent(event)) {
        event->ignore();
        return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        qWarning() << "std::exception in OrvaneApplication::notify" << error.what();
    } catch (const boost::exception& error) {
        qWarning() << "boost::exception in OrvaneApplication::notify"
                   << QString::fromStdString(boost::diagnostic_information(error));
    } catch (...) {
        qWarning() << "unknown exception in OrvaneApplication::notify";
    }
    return true;
}

bool OrvaneApplication::event(QEvent* event)
{
    if (event->type() == QEvent::Close) {
        const kiv::refptr<Property> quit = m_quitProperty.lock<Property>();
        if (!quit) {
            event->ignore();
            m_closeRequested = true;
            return true;
        }
        if (const auto translator = quit->getTranslator<TwoStateTranslator>()) {
            if (!translator->state()) {
                event->ignore();
                translator->sendTrue();
                return true;
            }
        }
    }
    return QApplication::event(event);
}
