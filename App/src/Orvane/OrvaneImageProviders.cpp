#include "Orvane/OrvaneImageProviders.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Track.h"
#include "Orvane/Waveforms/OrvaneTextureFactory.h"
#include "kivUtils/HandOff.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent>

OrvaneImageProvider::OrvaneImageProvider(std::shared_ptr<librarian::Librarian> librarian)
    : QQuickImageProvider(QQuickImageProvider::Texture, QQuickImageProvider::ForceAsynchronousImageLoading)
    , m_librarian(std::move(librarian))
{
}

quint64 OrvaneImageProvider::trackIdOf(const QString& id)
{
    const int slash = id.lastIndexOf(QLatin1Char('/'));
    bool ok = false;
    const quint64 trackId = (slash < 0 ? id : id.left(slash)).toULongLong(&ok);
    return ok ? trackId : 0;
}

QQuickTextureFactory* OrvaneImageProvider::requestTexture(const QString& id, QSize* size, const QSize& requestedSize)
{
    if (!m_librarian)
        return nullptr;
    if (const auto track = m_librarian->getTrack(qint64(trackIdOf(id)))) {
        const std::vector<uint8_t>& art = track->albumArt();
        if (!art.empty()) {
            const QImage image = QImage::fromData(art.data(), int(art.size()));
            if (!image.isNull()) {
                if (size)
                    *size = image.size();
                return new OrvaneTextureFactory(image, requestedSize);
            }
        }
    }
    QImage black(requestedSize.isValid() ? requestedSize : QSize(0, 0), QImage::Format_ARGB32_Premultiplied);
    black.fill(Qt::black);
    return new OrvaneTextureFactory(black, requestedSize);
}

OrvaneFileIconProvider::OrvaneFileIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture, QQuickImageProvider::ForceAsynchronousImageLoading)
{
}

QQuickTextureFactory* OrvaneFileIconProvider::requestTexture(const QString& id, QSize* size,
                                                             const QSize& requestedSize)
{
    const QIcon icon = m_iconProvider.icon(QFileInfo(id));
    if (icon.isNull())
        return nullptr;
    if (size)
        *size = QSize(kIconSide, kIconSide);
    const QSize target = requestedSize.width() >= 0 && requestedSize.height() >= 0 && requestedSize.isValid()
                             ? requestedSize
                             : QSize(kIconSide, kIconSide);
    QImage image(target, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), target), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.end();
    return new OrvaneTextureFactory(image, requestedSize);
}

OrvaneHasSubDirTester::OrvaneHasSubDirTester(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<OrvaneHasSubDirTester::Result>("OrvaneHasSubDirTester::Result");
}

OrvaneHasSubDirTester::~OrvaneHasSubDirTester()
{
    // The pending answer is cancelled before anything else goes: whoever
    // still holds the future sees that nobody waits for it any more.
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher->cancel();
    }
}

OrvaneHasSubDirTester::Result OrvaneHasSubDirTester::check(const QString& path)
{
    Result result;
    result.path = path;
    if (!path.isEmpty()) {
        QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot);
        result.hasSubDir = it.hasNext();
    }
    return result;
}

namespace {
// The check as the pool thread runs it: the pool takes the task under its own
// (futex) lock, so the path is handed over with a mark the thread checker sees.
struct SubDirCheck
{
    QString path;
    kiv::HandOffMark mark; // last: made after path is stored
    OrvaneHasSubDirTester::Result operator()() const
    {
        mark.arrived();
        return OrvaneHasSubDirTester::check(path);
    }
};
} // namespace

void OrvaneHasSubDirTester::setPath(const QString& path)
{
    if (path == m_path)
        return;
    if (m_watcher) {
        // The running check finishes on its own; its result no longer reaches us.
        m_watcher->disconnect(this);
        m_watcher->cancel();
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    m_path = path;
    if (!path.isEmpty()) {
        setHasSubDir(true);
        m_watcher = new QFutureWatcher<Result>(this);
        connect(m_watcher, &QFutureWatcher<Result>::finished, this, [this, watcher = m_watcher] {
            if (watcher == m_watcher)
                onSubDirCheckDone(watcher->result());
        });
        m_watcher->setFuture(QtConcurrent::run(SubDirCheck{path, {}}));
    } else {
        setHasSubDir(false);
    }
    emit pathChanged(path);
}

void OrvaneHasSubDirTester::setHasSubDir(bool hasSubDir)
{
    if (hasSubDir == m_hasSubDir)
        return;
    m_hasSubDir = hasSubDir;
    emit hasSubDirChanged(hasSubDir);
}

void OrvaneHasSubDirTester::onSubDirCheckDone(const OrvaneHasSubDirTester::Result& result)
{
    if (result.path == m_path && result.hasSubDir != m_hasSubDir) {
        m_hasSubDir = result.hasSubDir;
        emit hasSubDirChanged(m_hasSubDir);
    }
}
