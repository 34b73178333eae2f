#include "Rovuve/StateMapQml/tests/QmlTestSupport.h"

#include "Rovuve/StateMapQml/PropertyFilters.h"
#include "Rovuve/StateMapQml/PropertyObserverHelpers.h"
#include "Rovuve/StateMapQml/QObjProperty.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>
#include <vector>

namespace {

using namespace qmltest;

struct ColorCase
{
    const char* text; // null: a two-state property instead of a string
    int red, green, blue, alpha;
};

TEST(QObjColorPropertyTest, ReadsTextAsColourAndWritesSixDigits)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const QColor blue(QStringLiteral("blue"));
    const QColor red(Qt::red);
    const ColorCase cases[] = {
        {"#11223344", 34, 51, 68, 17},
        {"#112233", 17, 34, 51, 255},
        {"blue", blue.red(), blue.green(), blue.blue(), 255},
        {nullptr, red.red(), red.green(), red.blue(), 255},
    };
    for (const ColorCase& c : cases) {
        const kiv::refptr<Property> property = map->getProperty("/Colour");
        property->applyFilteredChange(c.text ? State::makeStringLiteral(c.text) : defaultTwoState(), true);
        QObjColorProperty handle(property, nullptr);
        EXPECT_EQ(handle.red(), c.red) << (c.text ? c.text : "two-state");
        EXPECT_EQ(handle.green(), c.green);
        EXPECT_EQ(handle.blue(), c.blue);
        EXPECT_EQ(handle.alpha(), c.alpha);
    }

    const kiv::refptr<Property> property = map->getProperty("/Colour");
    property->applyFilteredChange(State::makeStringLiteral("#112233"), true);
    QObjColorProperty handle(property, nullptr);
    QSignalSpy changed(&handle, &QObjColorProperty::colorChanged);
    handle.setAlpha(10);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(handle.alpha(), 10);
    EXPECT_EQ(property->getTranslator<StringTranslator>()->string(), QStringLiteral("#112233"));
}

TEST(PropertyObserverHelpersTest, CallbacksOnlyOnNewValuesAndClearErrors)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<Property> name = map->createProperty("/Name", State::makeStringLiteral("a"), true);
    std::vector<QString> seen;
    using NameObserver = PropertyObserver<StringTranslator, QString, &StringTranslator::string, const QString&>;
    auto observer = makePropertyObserver<StringTranslator, QString, &StringTranslator::string, const QString&>(
        name, [&seen](const QString& value) { seen.push_back(value); }, true);
    static_assert(std::is_same_v<decltype(observer), kiv::refptr<NameObserver>>);
    EXPECT_EQ(seen, std::vector<QString>{"a"}); // notifyNow: exactly once
    name->getTranslator<StringTranslator>()->setString(QStringLiteral("b"));
    name->applyFilteredChange(State::makeStringLiteral("b"), true); // same value again
    EXPECT_EQ(seen, (std::vector<QString>{"a", "b"}));
    name->applyFilteredChange(defaultTwoState(), true); // another kind: silence, no error
    EXPECT_EQ(seen.size(), 2u);

    const kiv::refptr<Property> untyped = map->getProperty("/Untyped");
    const auto failure = [&](const std::function<void()>& make) {
        try {
            make();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(failure([&] {
                  makePropertyObserver<StringTranslator, QString, &StringTranslator::string, const QString&>(
                      untyped, [](const QString&) {}, false);
              }),
              "PropertyGet Translator is null.");
    EXPECT_EQ(failure([&] {
                  makePropertyObserver<StringTranslator, QString, &StringTranslator::string, const QString&>(
                      kiv::refptr<Property>(), [](const QString&) {}, false);
              }),
              "PropertyGet Property is null.");
    using Toggle = PropertySet<TwoStateTranslator, bool, &TwoStateTranslator::toggle>;
    EXPECT_EQ(failure([&] { Toggle{kiv::refptr<Property>()}; }), "PropertySet Property is null.");
    EXPECT_EQ(failure([&] { Toggle{untyped}(true); }), "PropertySet Translator is null.");
}

TEST(PropertyFiltersTest, SimpleFiltersFreezeAndRelease)
{
    const kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    const kiv::refptr<Property> play = map->createProperty("/Play", defaultTwoState(), true);
    const kiv::refptr<TwoStateTranslator> translator = play->getTranslator<TwoStateTranslator>();

    const kiv::refptr<SimpleFilter> freeze = kiv::makeRef<SimpleFilter>(false);
    play->addFilter(freeze.get());
    translator->toggle(true);
    EXPECT_FALSE(play->applyFilteredChange(State::makeTwoState("Off", "On", 1), true));
    EXPECT_FALSE(translator->state());
    freeze->detach();
    translator->toggle(true);
    EXPECT_TRUE(translator->state());

    QObjProperty handle(play, nullptr);
    QmlSimplePropertyFilter item;
    item.setFilterProperty(&handle);
    item.setActive(true);
    translator->toggle(false);
    EXPECT_TRUE(translator->state());
    item.setActive(false);
    translator->toggle(false);
    EXPECT_FALSE(translator->state());
}

} // namespace
