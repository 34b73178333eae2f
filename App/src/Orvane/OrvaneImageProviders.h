#pragma once

#include <QFileIconProvider>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QQuickImageProvider>

#include <memory>

namespace librarian
{
class Librarian;
}

// Album art of library tracks for QML ("image://orvane/<track id>/<anything>").
// Requests run on the QML engine's image-loading thread; the engine owns the provider.
class OrvaneImageProvider : public QQuickImageProvider
{
public:
    explicit OrvaneImageProvider(std::shared_ptr<librarian::Librarian> librarian);
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The track id of an image id: the part before the last "/", 0 when not a number.
    static quint64 trackIdOf(const QString& id);

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
};

// The system icon of a file or folder for QML ("image://icon/<path>").
class OrvaneFileIconProvider : public QQuickImageProvider
{
public:
    OrvaneFileIconProvider();
    QQuickTextureFactory* requestTexture(const QString& id, QSize* size, const QSize& requestedSize) override;

    static constexpr int kIconSide = 64;

private:
    QFileIconProvider m_iconProvider;
};

// Tells QML, without blocking, whether a folder has sub-folders. GUI thread; the
// check runs on the global thread pool and only its latest path counts.
class OrvaneHasSubDirTester : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool hasSubDir READ hasSubDir NOTIFY hasSubDirChanged)

public:
    struct Result
    {
        QString path;
        bool hasSubDir = false;
    };

    explicit OrvaneHasSubDirTester(QObject* parent = nullptr);
    ~OrvaneHasSubDirTester() override;

    const QString& path() const { return m_path; }
    bool hasSubDir() const { return m_hasSubDir; }

    static Result check(const QString& path);
    // The answer still to come for the path, an empty future when none is.
    QFuture<Result> pendingCheck() const { return m_watcher ? m_watcher->future() : QFuture<Result>(); }

public slots:
    void setPath(const QString& path);
    void setHasSubDir(bool hasSubDir);

signals:
    void pathChanged(const QString& path);
    void hasSubDirChanged(bool hasSubDir);

private slots:
    void onSubDirCheckDone(const OrvaneHasSubDirTester::Result& result);

private:
    QString m_path;
    bool m_hasSubDir = false;
    QFutureWatcher<Result>* m_watcher = nullptr;
};

Q_DECLARE_METATYPE(OrvaneHasSubDirTester::Result)
