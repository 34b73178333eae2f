#include "Rovuve/Loading/LibrarianTrackDataFactory.h"

#include "Rovuve/Loading/AnalysisManager.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

LibrarianTrackDataFactory::LibrarianTrackDataFactory(int analyzerCount, std::shared_ptr<kivFileFactory> fileFactory)
    : FileTrackDataFactory(std::move(fileFactory))
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || analyzerCount <= 0 || AnalysisManager::shared())
        return;
    m_analysisManager = new AnalysisManager(analyzerCount);
    if (m_analysisManager->thread() != app->thread())
        m_analysisManager->moveToThread(app->thread());
    AnalysisManager::setShared(m_analysisManager);
}

LibrarianTrackDataFactory::~LibrarianTrackDataFactory()
{
    if (!m_analysisManager)
        return;
    if (AnalysisManager::shared() == m_analysisManager)
        AnalysisManager::setShared(nullptr);
    // The last reference may go on the collector's thread: the manager ends
    // on its own, telling its analyzers to quit.
    if (QThread::currentThread() == m_analysisManager->thread())
        delete m_analysisManager.data();
    else
        m_analysisManager->deleteLater();
}

namespace
{
int lastVowelIndex(const QString& text)
{
    const QString lower = text.toLower();
    for (int i = lower.size() - 1; i >= 0; --i) {
        switch (lower.at(i).unicode()) {
        case 'a':
        case 'e':
        case 'i':
        case 'o':
        case 'u':
            return i;
        default:
            break;
        }
    }
    return -1;
}

QString removeMiddle(const QString& text)
{
    QString result = text;
    if (!result.isEmpty())
        result.remove(result.size() / 2, 1);
    return result;
}
} // namespace

QString abbreviateStep(const QString& text, int& stage)
{
    if (stage < 1) {
        const QString collapsed = text.simplified();
        stage = 1;
        if (collapsed != text)
            return collapsed;
    }
    if (stage < 2) {
        QString joined = text;
        static const QRegularExpression spaceAndNext(QStringLiteral(" (.)"));
        int from = 0;
        QRegularExpressionMatch match;
        while ((match = spaceAndNext.match(joined, from)).hasMatch()) {
            const int at = match.capturedStart();
            joined.replace(at, match.capturedLength(), match.captured(1).toUpper());
            // Resume two characters after the pair's start, as the matched length was.
            from = at + 2;
        }
        stage = 2;
        if (joined != text)
            return joined;
    }
    if (stage <= 2) {
        const int vowel = lastVowelIndex(text);
        if (vowel >= 0) {
            QString result = text;
            result.remove(vowel, 1);
            return result;
        }
        stage = 3;
        return removeMiddle(text);
    }
    return removeMiddle(text);
}
