#include "Rovuve/StateMapQml/StateMapQmlRegistration.h"

#include "Rovuve/StateMapQml/PropertyFilters.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/StateMapQml/QPropertyObserver.h"
#include "Rovuve/StateMapQml/QmlStateItems.h"
#include "Rovuve/StateMapQml/TranslatorListModels.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/Translator.h"

#include <QQmlPropertyMap>
#include <QtQml>

#include <mutex>

namespace {

constexpr char kModuleUri[] = "StateMap";
constexpr int kModuleMajor = 1;
constexpr int kModuleMinor = 0;

void registerTypes()
{
    qRegisterMetaType<kiv::refptr<Property>>("kiv::refptr<Property>");
    qRegisterMetaType<Property*>("Property*");
    qRegisterMetaType<StateMap*>("StateMap*");
    qRegisterMetaType<QQmlPropertyMap*>("QQmlPropertyMap*");
    qRegisterMetaType<kiv::refptr<StateNode>>("kiv::refptr<StateNode>");

    qmlRegisterUncreatableType<Translator>(kModuleUri, kModuleMajor, kModuleMinor, "Translator",
                                           QStringLiteral("Translators cannot be created"));
    // Registered as creatable so that QML code can name the types; creating
    // one ends the program (handles come only from the script roots).
    qmlRegisterType<QObjProperty>(kModuleUri, kModuleMajor, kModuleMinor, "QObjProperty");
    qmlRegisterType<QObjColorProperty>(kModuleUri, kModuleMajor, kModuleMinor, "QObjColorProperty");
    qmlRegisterType<QmlPropertyFilter>(kModuleUri, kModuleMajor, kModuleMinor, "QmlPropertyFilter");
    qmlRegisterType<QmlSimplePropertyFilter>(kModuleUri, kModuleMajor, kModuleMinor, "QmlSimplePropertyFilter");
    qmlRegisterType<QmlPropertyObserver>(kModuleUri, kModuleMajor, kModuleMinor, "QmlPropertyObserver");
    qmlRegisterType<QmlStateNodeItem>(kModuleUri, kModuleMajor, kModuleMinor, "StateNode");
    qmlRegisterType<QmlRedirectStateNodeItem>(kModuleUri, kModuleMajor, kModuleMinor, "RedirectStateNode");
    qmlRegisterType<QmlStatePropertyItem>(kModuleUri, kModuleMajor, kModuleMinor, "StateProperty");
    qmlRegisterType<StringListTranslatorPropertyModel>(kModuleUri, kModuleMajor, kModuleMinor,
                                                       "StringListTranslatorPropertyModel");
    qmlRegisterType<SelectableStringListTranslatorPropertyModel>(kModuleUri, kModuleMajor, kModuleMinor,
                                                                 "SelectableStringListTranslatorPropertyModel");
}

} // namespace

void registerStateMapQmlTypes()
{
    static std::once_flag once;
    std::call_once(once, registerTypes);
}
