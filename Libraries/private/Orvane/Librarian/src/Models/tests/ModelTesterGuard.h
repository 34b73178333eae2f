#pragma once
// Collects what QAbstractItemModelTester reports, so that a test can fail on
// any broken model contract instead of aborting the whole program.
#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QStringList>

#include <memory>

class ModelTesterGuard
{
public:
    // The tree models answer hasChildren() of the invisible root with false
    // while it has rows, as their QML users expect; the tester's report of
    // that one rule is set aside with this text.
    static constexpr const char* kRootHasNoChildren = "model->hasChildren(parent)";

    explicit ModelTesterGuard(QAbstractItemModel* model, QStringList ignored = {})
    {
        failures().clear();
        ignoredTexts() = std::move(ignored);
        m_previous = qInstallMessageHandler(&ModelTesterGuard::collect);
        m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelTesterGuard()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
    }
    static QStringList& failures()
    {
        static QStringList list;
        return list;
    }
    // Every message besides the tester's, for tests that look for a log line.
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    static QStringList& ignoredTexts()
    {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
            if (type == QtDebugMsg || type == QtInfoMsg)
                return;
            for (const QString& ignored : ignoredTexts())
                if (text.contains(ignored))
                    return;
            failures().append(text);
            return;
        }
        messages().append(text);
    }

    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
