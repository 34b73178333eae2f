#include "Rovuve/StateMapQml/tests/QmlTestSupport.h"

#include "Rovuve/StateMapQml/PropertyFilters.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/StateMapQml/QmlStateItems.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateMapQml/StateMapQmlRegistration.h"
#include "Rovuve/StateMapQml/TranslatorListModels.h"

#include <gtest/gtest.h>

#include "Rovuve/StateMap/ChildListPayload.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSignalSpy>

#include <memory>

namespace {

using namespace qmltest;

// One offscreen QML engine with the map and some handles as context
// properties.
struct QmlFixture : ::testing::Test
{
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    void SetUp() override
    {
        registerStateMapQmlTypes();
        engine.rootContext()->setContextProperty(QStringLiteral("map"), QVariant::fromValue(map.get()));
    }

    QObjProperty* handle(const char* name, const std::string& path, const State& initial)
    {
        const kiv::refptr<Property> property = map->getProperty(path);
        if (initial.type != StateType::NoValue)
            property->applyFilteredChange(initial, true);
        auto* made = new QObjProperty(property, &engine);
        engine.rootContext()->setContextProperty(QLatin1String(name), made);
        return made;
    }

    QObject* load(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
        root.reset(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root.get();
    }

    template <class T>
    T* child(const char* name)
    {
        return root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
    }
};

TEST_F(QmlFixture, ModuleLoadsEveryElementAndOnlyVersionOne)
{
    handle("label", "/Label", State::makeString());
    ASSERT_TRUE(load(R"(
        import QtQuick 2.15
        import StateMap 1.0
        Item {
            StateNode { nodeId: "A"; stateMap: map }
            RedirectStateNode { nodeId: "R"; stateMap: map; redirectedPropertyNames: ["Source"] }
            StateNode { nodeId: "B"; stateMap: map; StateProperty { name: "P"; translatorType: 8 } }
            QmlPropertyObserver { stateMap: map; paths: ["/Label"] }
            QmlPropertyFilter { filterProperty: label }
            QmlSimplePropertyFilter { filterProperty: label }
            StringListTranslatorPropertyModel { stateProperty: label }
            SelectableStringListTranslatorPropertyModel { stateProperty: label }
        })"));
    EXPECT_EQ(map->getProperty("/B/P")->stateType(), StateType::String);

    QQmlComponent wrongVersion(&engine);
    wrongVersion.setData("import StateMap 2.0\nStateNode {}", QUrl(QStringLiteral("qrc:/wrong.qml")));
    EXPECT_TRUE(wrongVersion.isError());
    QQmlComponent translator(&engine);
    translator.setData("import StateMap 1.0\nTranslator {}", QUrl(QStringLiteral("qrc:/translator.qml")));
    std::unique_ptr<QObject> created(translator.create());
    EXPECT_FALSE(created);
    EXPECT_TRUE(translator.errorString().contains(QStringLiteral("Translators cannot be created")));
}

TEST_F(QmlFixture, StateItemsCreateTheirPathsAndTextFollowsCppWrites)
{
    QObjProperty* label = handle("label", "/Shown", State::makeString());
    ASSERT_TRUE(load(R"(
        import QtQuick 2.15
        import StateMap 1.0
        Item {
            StateNode {
                objectName: "gui"; nodeId: "GUI"; stateMap: map
                StateNode {
                    objectName: "deck"; nodeId: "Deck"
                    StateProperty { objectName: "title"; name: "Title"; translatorType: 8 }
                }
            }
            RedirectStateNode {
                objectName: "redirect"; nodeId: "View"; stateMap: map; redirectedPropertyNames: ["Source"]
            }
            Text { objectName: "text"; text: label.translator ? label.translator.string : "" }
        })"));
    auto* deck = child<QmlStateNodeItem>("deck");
    ASSERT_TRUE(deck && deck->stateNode());
    EXPECT_EQ(deck->stateNode()->getPath(), std::string("/GUI/Deck"));
    EXPECT_TRUE(map->hasProperty("/GUI/Deck/Title"));
    EXPECT_EQ(map->getProperty("/GUI/Deck/Title")->stateType(), StateType::String);
    EXPECT_TRUE(ChildListPayload::names(map->getProperty("/GUI/children")->getState()).contains("Deck"));
    auto* title = child<QmlStatePropertyItem>("title");
    ASSERT_TRUE(title && title->translator());

    // A write from C++ reaches the Text through the handle's translator.
    auto* text = child<QObject>("text");
    ASSERT_TRUE(text);
    label->property()->getTranslator<StringTranslator>()->setString(QStringLiteral("Hello"));
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Hello"));

    // Renaming the outer node moves the inner node; the bound property stays.
    child<QmlStateNodeItem>("gui")->setNodeId(QStringLiteral("Screen"));
    EXPECT_EQ(deck->stateNode()->getPath(), std::string("/Screen/Deck"));
    EXPECT_EQ(title->boundProperty()->path(), std::string("/GUI/Deck/Title"));

    // Writing a redirect entry retargets the redirect named by its key.
    auto* redirect = child<QmlRedirectStateNodeItem>("redirect");
    ASSERT_TRUE(redirect && redirect->redirectedProperties());
    // QQmlPropertyMap reports only writes through its meta-object, as QML's.
    QQmlProperty(redirect->redirectedProperties(), QStringLiteral("source")).write(QStringLiteral("/Shown"));
    const kiv::refptr<RedirectProperty> source = redirect->redirect(QStringLiteral("Source"));
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->target());
    EXPECT_EQ(source->path(), std::string("/Shown"));
    EXPECT_EQ(source->ownPath(), std::string("/View/Source"));
    EXPECT_EQ(source->getTranslator(), label->property()->getTranslator());
}

// A nested node item outlives its enclosing one (directly inside it, or
// through a plain item): it lets go of the parent while that is still whole,
// and its node moves to the top of the map it had.
TEST_F(QmlFixture, NestedNodeItemLetsGoOfADestroyedParent)
{
    for (const bool throughPlainItem : {false, true}) {
        SCOPED_TRACE(throughPlainItem ? "through a plain item" : "direct child");
        auto* outer = new QmlStateNodeItem;
        outer->setStateMap(map.get());
        outer->setNodeId(QStringLiteral("Outer"));
        QQuickItem plain;
        if (throughPlainItem)
            plain.setParentItem(outer);
        QmlStateNodeItem inner;
        inner.setNodeId(QStringLiteral("Inner"));
        inner.setParentItem(throughPlainItem ? &plain : outer);
        ASSERT_EQ(inner.parentNodeItem(), outer);
        ASSERT_TRUE(inner.stateNode());
        EXPECT_EQ(inner.stateNode()->getPath(), std::string("/Outer/Inner"));
        QSignalSpy parentChanges(&inner, &QmlStateNodeItem::parentNodeItemChanged);

        delete outer;
        EXPECT_EQ(inner.parentNodeItem(), nullptr);
        ASSERT_TRUE(inner.stateNode());
        EXPECT_EQ(inner.stateNode()->getPath(), std::string("/Inner"));
        EXPECT_EQ(parentChanges.count(), 1);
    }
}

TEST_F(QmlFixture, FilterHoldsAChangeUntilItIsAccepted)
{
    QObjProperty* play = handle("play", "/Deck/Play", defaultTwoState());
    ASSERT_TRUE(load(R"(
        import QtQuick 2.15
        import StateMap 1.0
        Item { QmlPropertyFilter { objectName: "filter"; filterProperty: play; active: true } })"));
    auto* filter = child<QmlPropertyFilter>("filter");
    ASSERT_TRUE(filter);
    QSignalSpy asked(filter, &QmlPropertyFilter::userInputRequired);
    QSignalSpy accepted(filter, &QmlPropertyFilter::changeAccepted);
    const kiv::refptr<TwoStateTranslator> translator = play->property()->getTranslator<TwoStateTranslator>();

    translator->toggle(true);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(translator->state());
    filter->acceptChange();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(translator->state());
    EXPECT_EQ(asked.count(), 1);

    // The next change is held again; an inactive filter lets it through.
    translator->toggle(false);
    EXPECT_EQ(asked.count(), 2);
    EXPECT_TRUE(translator->state());
    filter->setActive(false);
    translator->toggle(false);
    EXPECT_FALSE(translator->state());
}

TEST_F(QmlFixture, ListModelFollowsEntriesByRowEditsNotResets)
{
    QObjProperty* colours = handle("colours", "/Colours", State::fromQStringList({"Red", "Green", "Blue"}, 0));
    ASSERT_TRUE(load(R"(
        import QtQuick 2.15
        import StateMap 1.0
        Item { StringListTranslatorPropertyModel { objectName: "model"; stateProperty: colours } })"));
    auto* model = child<StringListTranslatorPropertyModel>("model");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->stringList(), (QStringList{"Red", "Green", "Blue"}));

    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    const QPersistentModelIndex red = model->index(0, 0);
    const QPersistentModelIndex blue = model->index(2, 0);

    colours->property()->getTranslator<StringListTranslator>()->setEntries({"Red", "Blue", "White"});
    EXPECT_EQ(model->stringList(), (QStringList{"Red", "Blue", "White"}));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1); // Green
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 2); // White
    // Surviving rows were moved, not re-created.
    EXPECT_EQ(red.row(), 0);
    EXPECT_EQ(blue.row(), 1);

    // Texts that only change places keep their rows.
    colours->property()->getTranslator<StringListTranslator>()->setEntries({"Blue", "Red", "White"});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
}

TEST(RedirectPropertyTest, RetargetingMovesTheObservation)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    map->createProperty("/A", State::makeStringLiteral("a"), true);
    map->createProperty("/B", State::makeStringLiteral("b"), true);
    const kiv::refptr<Property> plain = map->getProperty("/R");
    const kiv::refptr<RedirectProperty> redirect = getRedirectProperty(map.get(), "/R");
    EXPECT_EQ(getRedirectProperty(map.get(), "/R"), redirect);
    EXPECT_EQ(map->getProperty("/R").get(), static_cast<Property*>(redirect.get()))
        << "the redirect replaces the plain property in the path table";
    EXPECT_NE(plain.get(), static_cast<Property*>(redirect.get()));
    EXPECT_EQ(redirect->path(), std::string("/R"));
    EXPECT_EQ(redirect->stateType(), StateType::NoValue);

    QObjProperty handle(kiv::refptr<Property>(redirect.get()), nullptr);
    QSignalSpy changed(&handle, &QObjProperty::translatorChanged);
    redirect->retarget("/A");
    EXPECT_EQ(changed.count(), 2); // once from the typed target, once from the retarget
    EXPECT_EQ(handle.path(), QStringLiteral("/A"));
    EXPECT_EQ(handle.realPath(), QStringLiteral("/R"));
    redirect->retarget("/A");
    EXPECT_EQ(changed.count(), 2);

    redirect->retarget("/B");
    map->getProperty("/A")->getTranslator<StringTranslator>()->setString(QStringLiteral("a2"));
    EXPECT_EQ(handle.translator(), map->getProperty("/B")->getTranslator().get());
    redirect->retarget(std::string());
    EXPECT_EQ(handle.translator(), nullptr);
    EXPECT_EQ(handle.translatorType(), StateType::NoValue);
}

} // namespace
